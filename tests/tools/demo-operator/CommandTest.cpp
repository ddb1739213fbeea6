// The demo-operator program as the run command starts it: options, the ports it prints, requests
// answered, and a clean end on SIGTERM.
#include "Fetch.h"
#include "support/TempDir.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

std::string program() {
    // build/tests/tools/demo-operator/<test> -> build/tools/demo-operator/demo-operator
    auto build = std::filesystem::read_symlink("/proc/self/exe")
                     .parent_path()
                     .parent_path()
                     .parent_path()
                     .parent_path();
    return (build / "tools" / "demo-operator" / "demo-operator").string();
}

struct Running {
    pid_t pid = -1;
    FILE* out = nullptr;
};

Running launch(std::vector<std::string> args) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    args.insert(args.begin(), program());
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    Running r;
    if (posix_spawn(&r.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) r.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    r.out = fdopen(fds[0], "r");
    return r;
}

int exitCode(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string readAll(FILE* f) {
    std::string s;
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, f))
        s.append(buf, n);
    return s;
}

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
        readAll(r.out);
        fclose(r.out);
        EXPECT_EQ(exitCode(r.pid), 2) << bad[0];
    }
}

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
    kill(r.pid, SIGTERM);
    EXPECT_EQ(exitCode(r.pid), 0);
    fclose(r.out);
    EXPECT_TRUE(std::filesystem::file_size(dir.file("requests.jsonl")) > 0);
}

} // namespace
