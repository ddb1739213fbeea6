// The demo-operator program as the run command starts it: options, the ports it prints, requests
// answered, and a clean end on SIGTERM.
#include "Fetch.h"
#include "support/TempDir.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <thread>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// The spawned program inherits the test's own environment through this.
extern char** environ;

namespace {

// /proc/self/exe gives the test executable's real path; four parent_path steps climb past
// demo-operator, tools and tests to the build folder.
std::string program() {
    // build/tests/tools/demo-operator/<test> -> build/tools/demo-operator/demo-operator
    auto build = std::filesystem::read_symlink("/proc/self/exe")
                     .parent_path()
                     .parent_path()
                     .parent_path()
                     .parent_path();
    return (build / "tools" / "demo-operator" / "demo-operator").string();
}

// pid is -1 when the spawn failed; out is the read end of the program's standard output, which the
// caller must fclose, and the pid must still be reaped.
struct Running {
    pid_t pid = -1;
    FILE* out = nullptr;
};

// Standard error goes to `errorFile` when one is named; the program leads a process group of its
// own, as a command started from a shell does.
Running launch(std::vector<std::string> args, const std::string& errorFile = {}) {
    // The child's standard output is the pipe's write end; the child closes the read end it
    // inherits.
    int fds[2];
    if (pipe(fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // Standard error is truncated on each launch and readable only by its owner.
    if (!errorFile.empty())
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A process group of 0 makes the child's pid its group id, so kill(-pid, ...) reaches the
    // program and anything it starts.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    args.insert(args.begin(), program());
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    Running r;
    // Even when the spawn fails the read end is still opened below; reading it then finds end of
    // file at once, since the parent has closed the write end.
    if (posix_spawn(&r.pid, argv[0], &actions, &attr, argv.data(), environ) != 0) r.pid = -1;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    // Without closing the parent's write end, reads would never see end of file after the program
    // exits.
    close(fds[1]);
    r.out = fdopen(fds[0], "r");
    return r;
}

// The ports the program printed, read from its output.
std::pair<int, int> ports(FILE* out) {
    // Each line is tried against both patterns; sscanf leaves a port untouched when the line does
    // not match, so "config port 41234" sets only config, and a port never printed stays 0.
    int config = 0, backend = 0;
    char line[512];
    while ((config == 0 || backend == 0) && fgets(line, sizeof line, out)) {
        std::sscanf(line, "config port %d", &config);
        std::sscanf(line, "backend port %d", &backend);
    }
    return {config, backend};
}

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Blocks until the program ends; -1 when it was ended by a signal rather than exiting.
int exitCode(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reads until end of file, that is until the program closes its standard output.
std::string readAll(FILE* f) {
    std::string s;
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, f))
        s.append(buf, n);
    return s;
}

// --help must exit 0 and name every option; each bad command line must exit 2.
TEST(OperatorCommand, HelpAndBadOptions) {
    auto help = launch({"--help"});
    ASSERT_GT(help.pid, 0);
    const std::string text = readAll(help.out);
    fclose(help.out);
    EXPECT_EQ(exitCode(help.pid), 0);
    for (const char* option :
         {"--config-port", "--backend-port", "--data-dir", "--scenario", "--make-media", "adv-28"})
        EXPECT_NE(text.find(option), std::string::npos) << option;

    for (std::vector<std::string> bad : {std::vector<std::string>{"--bogus"},
                                         {"--scenario", "nope", "--data-dir", "/tmp"},
                                         {"--config-port", "x", "--data-dir", "/tmp"},
                                         {"--config-port", "0"},
                                         {"--data-dir", "/tmp", "--fault", "fault=melt"}}) {
        auto r = launch(bad);
        // Output is drained before waiting, so a program blocked writing to a full pipe cannot
        // hold up waitpid.
        readAll(r.out);
        fclose(r.out);
        EXPECT_EQ(exitCode(r.pid), 2) << bad[0];
    }
}

// Port 0 lets the program pick free ports, which it prints; the fault empties only the first
// home.php answer, which the two fetches below check.
TEST(OperatorCommand, PrintsItsPortsServesAndStopsOnTerm) {
    support::TempDir dir("demo-operator");
    auto r =
        launch({"--data-dir", dir.path(), "--config-port", "0", "--backend-port", "0", "--scenario", "review",
                "--media-dir", dir.file("no-media-here"), "--fault", "fault=empty&match=home.php&times=1"});
    ASSERT_GT(r.pid, 0);
    int config = 0, backend = 0;
    char line[512];
    while ((config == 0 || backend == 0) && fgets(line, sizeof line, r.out)) {
        std::sscanf(line, "config port %d", &config);
        std::sscanf(line, "backend port %d", &backend);
    }
    ASSERT_GT(config, 0);
    ASSERT_GT(backend, 0);
    auto state = fetchtest::fetch("http://127.0.0.1:" + std::to_string(backend) + "/__control");
    EXPECT_NE(state.body.find("\"scenario\":\"review\""), std::string::npos);
    auto init = fetchtest::fetch("http://127.0.0.1:" + std::to_string(config) + "/init.php");
    EXPECT_EQ(init.status, 200);
    EXPECT_FALSE(init.body.empty());
    auto faulty = fetchtest::fetch("http://127.0.0.1:" + std::to_string(config) + "/home.php");
    EXPECT_TRUE(faulty.body.empty());
    EXPECT_FALSE(fetchtest::fetch("http://127.0.0.1:" + std::to_string(config) + "/home.php").body.empty());
    // After SIGTERM the program must exit 0 and have written its request log into the data folder.
    kill(r.pid, SIGTERM);
    EXPECT_EQ(exitCode(r.pid), 0);
    fclose(r.out);
    EXPECT_TRUE(std::filesystem::file_size(dir.file("requests.jsonl")) > 0);
}

TEST(OperatorCommand, APortAlreadyTakenIsAnError) {
    support::TempDir dir("demo-operator");
    auto first = launch({"--data-dir", dir.file("first"), "--config-port", "0", "--backend-port", "0", "--media-dir",
                         dir.file("no-media-here")});
    ASSERT_GT(first.pid, 0);
    const auto [config, backend] = ports(first.out);
    ASSERT_GT(config, 0);

    // A second operator on the first one's configuration port does not start beside it.
    auto second = launch({"--data-dir", dir.file("second"), "--config-port", std::to_string(config), "--backend-port",
                          "0", "--media-dir", dir.file("no-media-here")},
                         dir.file("second.err"));
    ASSERT_GT(second.pid, 0);
    readAll(second.out);
    fclose(second.out);
    int status = 0;
    // Polls without blocking for at most 100 × 50 ms = 5 s, leaving status zero if the program has
    // not ended.
    for (int i = 0; i < 100 && waitpid(second.pid, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (kill(second.pid, 0) == 0) { // still serving: the port was shared
        kill(second.pid, SIGTERM);
        waitpid(second.pid, &status, 0);
        ADD_FAILURE() << "a second operator started on port " << config;
    }
    // status comes from the polling loop or, if the program was still running, from the blocking
    // wait after SIGTERM.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_NE(fileText(dir.file("second.err")).find("cannot listen on 127.0.0.1:" + std::to_string(config)),
              std::string::npos)
        << fileText(dir.file("second.err"));

    kill(first.pid, SIGTERM);
    EXPECT_EQ(exitCode(first.pid), 0);
    fclose(first.out);
}

TEST(OperatorCommand, CtrlCWhileMakingMediaReportsNoFailure) {
    support::TempDir dir("demo-operator");
    // A fresh media folder: ffmpeg is at work when the stop comes.
    auto r = launch({"--data-dir", dir.path(), "--config-port", "0", "--backend-port", "0"}, dir.file("err"));
    ASSERT_GT(r.pid, 0);
    ASSERT_GT(ports(r.out).first, 0);
    bool making = false;
    for (int i = 0; i < 100 && !making; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        making = std::filesystem::exists(dir.file("media/hls"));
    }
    ASSERT_TRUE(making);
    kill(-r.pid, SIGINT); // the whole process group, as Ctrl-C in a terminal
    // An interrupt during media making must still end with 0 and report neither an ffmpeg failure
    // nor missing media.
    EXPECT_EQ(exitCode(r.pid), 0);
    fclose(r.out);
    const std::string said = fileText(dir.file("err"));
    EXPECT_EQ(said.find("ffmpeg failed"), std::string::npos) << said;
    EXPECT_EQ(said.find("no media"), std::string::npos) << said;
}

} // namespace
