#pragma once

namespace platform {

// Ends the process with the code once main's own objects are gone: flushes
// the standard streams and skips the libraries' exit-time teardown. Qt
// Multimedia disconnects from the sound server in a library destructor that
// races the client library's event thread, and that race can abort a program
// that has finished cleanly. Under LeakSanitizer the leak check still runs.
[[noreturn]] void endProcess(int code);

} // namespace platform
