// main() of every test program: binds the main thread, gives the program a fresh data folder and
// runs the tests.
#include "platform/foundation/MainLoop.h"
#include "platform/foundation/Paths.h"
#include "support/TempDir.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    platform::MainLoop::init();
    support::TempDir data("tavex-data");
    std::string error;
    if (!platform::Paths::setDataDir(data.path(), &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return RUN_ALL_TESTS();
}
