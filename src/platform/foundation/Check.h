// Checks of the program's own rules, kept in every build: a broken one is a bug, so it names
// itself on standard error and ends the process instead of letting the program run on wrongly.
//   TAVEX_CHECK(index < size, "row out of range");
//   TAVEX_CHECK_MAIN_THREAD();   // at an entry point that only the main thread may call
#pragma once
#include "platform/foundation/MainLoop.h"

namespace platform {

[[noreturn]] void checkFailed(const char* condition, const char* message, const char* file, int line);

} // namespace platform

#define TAVEX_CHECK(condition, message)                                                       \
    do {                                                                                      \
        if (!(condition)) ::platform::checkFailed(#condition, (message), __FILE__, __LINE__); \
    } while (false)

#define TAVEX_CHECK_MAIN_THREAD() \
    TAVEX_CHECK(!::platform::MainLoop::isOtherThread(), "called off the main thread")
