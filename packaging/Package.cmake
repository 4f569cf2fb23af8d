# CPack's settings for the Debian package (scripts/package.sh builds it).
# CPack rather than dpkg-deb driven by hand: it installs exactly what
# `cmake --install` installs, strips the programs, writes md5sums and runs
# dpkg-shlibdeps, so the package cannot drift from the install rules.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tellwick)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The Tellwick developers")
set(CPACK_PACKAGE_CONTACT "${TELLWICK_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "voice for your AI coding agents on the Linux desktop")
set(CPACK_PACKAGE_DESCRIPTION "Tellwick lets the AI coding agents you run speak their answers aloud
and hear yours, through one shared speaker and microphone, one agent at a
time, on your own computer.

The package holds the console (Tellwick), the history viewer
(TellwickHistory), the glow overlay (TellwickGlow), the spend meter
(TellwickMeter), the floor daemon (tellwickd) and its tool (tellwick). The
voice stack comes up at login; the console's home and the desktop's own
autostart settings switch that off.")
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
# The start at login links /etc/xdg/autostart into the package: the install
# rules name that absolute path, which CPack then places in its staging
# folder.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}")
set(CPACK_OUTPUT_FILE_PREFIX "${CMAKE_BINARY_DIR}")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TELLWICK_HOMEPAGE}")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The libraries the programs link, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the programs need without linking it: eSpeak NG's voices and
# PocketSphinx's English model (loaded from their folders), the Python the
# update script runs on and the verifier it checks releases with, the fonts
# the windows are drawn in, pgrep (the overlay looks for a running viewer),
# xdg-open (folders and packages are opened with it) and a player for the
# history's clips.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "espeak-ng-data, pocketsphinx-en-us, python3, gpgv, fonts-inter, fonts-material-design-icons-iconfont, fonts-quicksand, procps, xdg-utils, pulseaudio-utils | pipewire-bin")
# Speech is played and the microphone recorded through the desktop's sound
# server.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pulseaudio | pipewire-pulse")

include(CPack)
