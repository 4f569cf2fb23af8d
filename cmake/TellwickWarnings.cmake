# Compiler settings shared by every target of the project.

add_library(tellwick_options INTERFACE)
target_compile_options(tellwick_options INTERFACE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers
    $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local>)
if(TELLWICK_WERROR)
    target_compile_options(tellwick_options INTERFACE -Werror)
endif()
target_compile_definitions(tellwick_options INTERFACE
    QT_NO_URL_CAST_FROM_STRING
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    TELLWICK_VERSION="${PROJECT_VERSION}")

if(TELLWICK_SANITIZE)
    set(_tw_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    # Unoptimised, the checked code runs tens of times slower than a release
    # build (a blur's inner loop most of all); -O1 keeps the traces readable
    # and the asserts in, at a few times the release build's time.
    target_compile_options(tellwick_options INTERFACE ${_tw_san} $<$<CONFIG:Debug>:-O1>)
    target_link_options(tellwick_options INTERFACE ${_tw_san})
endif()
if(TELLWICK_FUZZ)
    # Coverage for every library the fuzz targets link, plus the sanitizers
    # that turn a silent fault into a finding.
    set(_tw_fuzz -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
    target_compile_options(tellwick_options INTERFACE ${_tw_fuzz})
    target_link_options(tellwick_options INTERFACE -fsanitize=address,undefined)
endif()
if(TELLWICK_TSAN)
    target_compile_options(tellwick_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(tellwick_options INTERFACE -fsanitize=thread)
endif()

# Puts a program into bin/ of the build tree, next to its siblings.
function(tellwick_program target)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${TELLWICK_BIN_DIR}")
    install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()
