// The command line: each option, the defaults, and the mistakes that end the program with status 2.
#include "app/AppOptions.h"
#include "app/AppRunner.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

TEST(AppOptions, EveryOptionIsRead) {
    AppOptions o;
    std::string error;
    ASSERT_EQ(
        AppOptions::parse({"--data-dir", "/tmp/d", "--config-host", "127.0.0.1:1", "--backend-host",
                           "http://127.0.0.1:2", "--resolver-host", "127.0.0.1:3/", "--tablet", "--network",
                           "mobile", "--headless", "--snapshot", "s.png", "--after", "2.5", "--launch-notification",
                           R"({"aps":{},"videoid":"7"})"},
                          o, error),
        AppOptions::Parse::Run)
        << error;
    EXPECT_EQ(o.dataDir, "/tmp/d");
    EXPECT_EQ(o.configHost, "http://127.0.0.1:1/");
    EXPECT_EQ(o.backendHost, "http://127.0.0.1:2/");
    EXPECT_EQ(o.resolverHost, "http://127.0.0.1:3");
    EXPECT_TRUE(o.tablet);
    EXPECT_EQ(o.network, platform::net::NetworkStatus::ReachableViaWWAN);
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.snapshot, "s.png");
    EXPECT_EQ(o.after, 2.5);
    EXPECT_EQ(o.launchNotification, (platform::Json{{"aps", platform::Json::object()}, {"videoid", "7"}}));

    // The same object is parsed again with no arguments, and every field must be back at its
    // default, so parse resets what an earlier call set rather than only overwriting the options
    // it reads.
    ASSERT_EQ(AppOptions::parse({}, o, error), AppOptions::Parse::Run);
    EXPECT_EQ(o.dataDir, AppOptions::defaultDataDir());
    EXPECT_FALSE(o.configHost || o.network || o.snapshot || o.headless || o.tablet);
    EXPECT_EQ(AppOptions::parse({"--help"}, o, error), AppOptions::Parse::Help);
}

TEST(AppOptions, MistakesAreRefusedWithAReason) {
    // Each entry breaks one rule: an unknown option, an option without its value, an unknown
    // network name, a delay that is not a number, a negative delay, a delay with no snapshot to
    // take, a notification that is an array rather than an object, and truncated JSON.
    const std::vector<std::vector<std::string>> bad{{"--bogus"},
                                                    {"--data-dir"},
                                                    {"--network", "lte"},
                                                    {"--after", "soon", "--snapshot", "x.png"},
                                                    {"--after", "-1", "--snapshot", "x.png"},
                                                    {"--after", "3"},
                                                    {"--snapshot"},
                                                    {"--launch-notification", "[1]"},
                                                    {"--launch-notification", "{\"aps\":"}};
    for (const auto& args : bad) {
        SCOPED_TRACE(args.front() + (args.size() > 1 ? " " + args[1] : ""));
        AppOptions o;
        std::string error;
        EXPECT_EQ(AppOptions::parse(args, o, error), AppOptions::Parse::Error);
        EXPECT_FALSE(error.empty());
        // The whole program, given the same arguments, must stop before it starts with status 2.
        EXPECT_EQ(runTavex("tavex", args), 2);
    }
}

TEST(AppOptions, UnusableDataFolderEndsWithStatus2) {
    support::TempDir dir;
    const std::string file = dir.file("plain-file");
    // A regular file used as the parent makes the data folder impossible to create, even in
    // headless mode.
    std::ofstream(file) << "x";
    EXPECT_EQ(runTavex("tavex", {"--data-dir", file + "/below", "--headless"}), 2);
}

TEST(AppOptions, DataFolderDefaultsUnderTheUserDataFolder) {
    // The variable is saved here and put back, or removed, afterwards so that later tests see the
    // environment they started with.
    const char* old = std::getenv("XDG_DATA_HOME");
    const std::string saved = old ? old : "";
    setenv("XDG_DATA_HOME", "/x/share", 1);
    EXPECT_EQ(AppOptions::defaultDataDir(), "/x/share/tavex");
    if (old)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

} // namespace
