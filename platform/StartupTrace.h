#pragma once

namespace platform {

// For measuring start-up from outside: when TELLWICK_TRACE_STARTUP is set,
// prints "tellwick-trace: <moment> <wall clock in ns>" to standard error the
// first time each moment is reached. Silent otherwise.
void traceStartup(const char* moment);

} // namespace platform
