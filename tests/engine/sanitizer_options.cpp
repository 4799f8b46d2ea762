// Sanitizer settings for the engine tests that open SDL and GL. Mesa's software driver and SDL
// keep allocations until the process ends, inside libraries they load and unload themselves, so
// LeakSanitizer cannot tell them from ours; address and undefined-behaviour checks stay on.
// Only an address-sanitized build calls this.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
