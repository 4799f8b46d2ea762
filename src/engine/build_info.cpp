/*
 * Answers questions about the build from the compiler's predefined macros, so each answer is fixed
 * when the file is compiled and costs no lookup at run time; only the version text is fetched from
 * the build stamp.
 */
#include "engine/build_info.h"

#include "cli/build_stamp.h"

namespace engine {

bool is_debug_build() {
#ifdef NDEBUG
    return false;
#else
    return true;
#endif
}

bool is_mobile_build() {
#if defined(__ANDROID__) || (defined(__APPLE__) && defined(TARGET_OS_IPHONE) && TARGET_OS_IPHONE)
    return true;
#else
    return false;
#endif
}

bool is_web_build() {
#ifdef __EMSCRIPTEN__
    return true;
#else
    return false;
#endif
}

bool has_worker_threads() {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    return false;
#else
    return true;
#endif
}

std::string_view os_name() {
#if defined(__EMSCRIPTEN__)
    return "Web";
#elif defined(__ANDROID__)
    // Has to come before the Linux test, because Android compilers define __linux__ as well.
    return "Android";
#elif defined(__APPLE__)
    return is_mobile_build() ? "iOS" : "macOS";
#elif defined(_WIN32)
    return "Windows";
#elif defined(__linux__)
    return "Linux";
#else
    return "Unknown";
#endif
}

std::string_view version_text() { return cli::version(); }

}  // namespace engine
