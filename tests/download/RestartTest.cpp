#include "DownloadFixture.h"

#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Runs in a child process started by the test below: downloads until it is killed.
TEST(RestartChild, DownloadsUntilKilled) {
    const char* dir = std::getenv("TAVEX_RESTART_DATA");
    const char* url = std::getenv("TAVEX_RESTART_URL");
    if (!dir || !url) GTEST_SKIP() << "runs only as the child of the restart test";
    ASSERT_TRUE(platform::Paths::setDataDir(dir));
    SqliteHandle::initDatabaseAt(SqliteHandle::dataFilePath());
    platform::net::Reachability::shared().forceStatus(platform::net::NetworkStatus::ReachableViaWiFi);
    DownloadControl::sharedInstance().addDownload(DownloadTest::video(url), {});
    platform::MainLoop::runUntil([] { return false; }, 60);
}

using Restart = DownloadTest;

TEST_F(Restart, KilledMidDownloadResumesOnlyThePendingSegments) {
    auto bodies = server.putEpisode("/k", 6, 30000, 5);
    server.put("/k/seg3.ts", ServedFile{bodies[3], 200, true, 0, true}); // held: the child dies waiting
    auto v = video(server.url("/k/index.m3u8"));

    const std::string dataEnv = "TAVEX_RESTART_DATA=" + data.path();
    const std::string urlEnv = "TAVEX_RESTART_URL=" + *v->m3u8Url();
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
        env.push_back(*e);
    env.push_back(const_cast<char*>(dataEnv.c_str()));
    env.push_back(const_cast<char*>(urlEnv.c_str()));
    env.push_back(nullptr);
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=RestartChild.DownloadsUntilKilled";
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, env.data()), 0);

    // Three segments stored by the child, the fourth asked for and never answered.
    const bool reached = runUntil([&] { return rows(*v, "1") == 3 && server.count("/k/seg3.ts") == 1; }, 30);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(reached);
    ASSERT_TRUE(WIFSIGNALED(status));

    // A new registry over the same database and folders (this process had none running).
    server.put("/k/seg3.ts", bodies[3]);
    const std::string text = playlist(*v);
    EXPECT_EQ(text.find("#EXT-X-ENDLIST"), std::string::npos);
    const auto before = server.seen().size();
    control().addDownloadWithM3u8Md5(key(*v));
    ASSERT_TRUE(registered(*v));
    EXPECT_EQ(playlist(*v), text); // untouched until the next stored segment
    ASSERT_TRUE(runUntil([&] { return !done.empty(); }));

    std::vector<std::string> after;
    for (size_t i = before; i < server.seen().size(); ++i)
        after.push_back(server.seen()[i].path);
    EXPECT_EQ(after, (std::vector<std::string>{"/k/seg3.ts", "/k/seg4.ts", "/k/seg5.ts"}));
    for (size_t i = 0; i < bodies.size(); ++i)
        EXPECT_EQ(
            digest(folder(*v) + "/" + MD5::MD5Hash(server.url("/k/seg" + std::to_string(i) + ".ts")) + ".ts"),
            MD5::MD5Hash(bodies[i]))
            << i;
    EXPECT_NE(playlist(*v).find("#EXT-X-ENDLIST"), std::string::npos);
    EXPECT_EQ(playlist(*v).find("CUSTOMER"), std::string::npos);
    EXPECT_EQ(rows(*v, "0"), 0);
}

// A process that ended while a batch of stored segments was being written leaves rows that are
// done while their pairs in the playlist are still pending, and the batch's temporary playlist.
// Resuming shows those segments before anything else is stored, and fetches none of them again.
TEST_F(Restart, PlaylistBehindItsRowsIsRepairedOnResume) {
    auto bodies = server.putEpisode("/w", 4, 20000);
    server.put("/w/seg3.ts", ServedFile{bodies[3], 200, true, 0, true}); // held
    auto v = video(server.url("/w/index.m3u8"));
    EXPECT_EQ(add(v), std::nullopt);
    ASSERT_TRUE(runUntil([&] { return rows(*v, "1") == 3 && server.count("/w/seg3.ts") == 1; }));
    control().cancelDownload(key(*v));
    server.release();

    const EpisodePlace place{"siteA", "900", "1"};
    auto segKey = [&](int i) { return LocalPlaylist::segmentKey(server.url("/w/seg" + std::to_string(i) + ".ts")); };
    const std::string setUp = LocalPlaylist::setUpRewrite(server.body("/w/index.m3u8"), *v->m3u8Url());
    const std::string three = LocalPlaylist::markStored(setUp, std::vector{segKey(0), segKey(1), segKey(2)}, place);
    ASSERT_EQ(playlist(*v), three);
    ASSERT_TRUE(LocalPlaylist::writeFileAtomically(folder(*v) + "/playlist.m3u8",
                                                   LocalPlaylist::markStored(setUp, segKey(0), place)));
    std::ofstream(folder(*v) + "/playlist.m3u8.Q7x9Zk") << three.substr(0, three.size() / 2);

    server.put("/w/seg3.ts", ServedFile{bodies[3], 200, true, 0, true});
    const auto before = server.seen().size();
    control().addDownloadWithM3u8Md5(key(*v));
    ASSERT_TRUE(runUntil([&] { return playlist(*v) == three && server.count("/w/seg3.ts") == 2; }));
    EXPECT_FALSE(std::filesystem::exists(folder(*v) + "/playlist.m3u8.Q7x9Zk"));
    server.release(); // the held answer goes only once it is asked for
    ASSERT_TRUE(runUntil([&] { return !done.empty(); }));
    EXPECT_EQ(server.seen().size(), before + 1);
    EXPECT_EQ(server.seen().back().path, "/w/seg3.ts");
    EXPECT_EQ(playlist(*v), LocalPlaylist::restoreEndTag(LocalPlaylist::markStored(three, segKey(3), place)));
}

} // namespace
