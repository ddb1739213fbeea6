// A downloaded segmented episode plays through the local playback server on 127.0.0.1:12345: the
// player asks for its local playlist there, the server serves nothing outside its folder, a
// growing episode is measured every 10 seconds, the port is closed once the player has closed, and
// an episode plays on the real engine while local clients that read slowly hold connections open.
#include "PlayerFixture.h"
#include "platform/media/AudioSession.h"
#include "platform/media/MpvPlayer.h"
#include "support/SlowReaders.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace playertest;

namespace {

class LocalEpisodeTest : public PlayerTest {
  public:
    OperatorStandIn op;
};

httplib::Result fetch(const std::string& path) {
    httplib::Client client("127.0.0.1", 12345);
    client.set_connection_timeout(2);
    return client.Get(path);
}

TEST_F(LocalEpisodeTest, GrowingEpisodePlaysThroughTheLocalServerUntilClose) {
    const std::string root = platform::Paths::documents() + "/http";
    const std::string folder = root + "/lanting/v5/1";
    std::filesystem::create_directories(folder);
    std::string text = "#EXTM3U\n#EXT-X-TARGETDURATION:10\n";
    for (int i = 0; i < 12; ++i)
        text += "#EXTINF:10,\nhttp://127.0.0.1:12345/lanting/v5/1/" + std::to_string(i) + ".ts\n";
    text += "#CUSTOMER #EXTINF:10,\n#CUSTOMER http://x/12.ts\n#CUSTONER END LIST\n";
    std::ofstream(folder + "/playlist.m3u8") << text;
    std::ofstream(dir.file("secret.txt")) << "not for the player";
    std::filesystem::create_symlink(dir.file("secret.txt"), folder + "/escape.ts");

    auto e = episode("", 1); // an episode without an id reports "local"
    e->setVid(std::nullopt);
    present({title("v5", "下载中", ""),
             [] {
                 auto s = std::make_shared<SiteInfo>();
                 s->setSite(std::string("lanting"));
                 return s;
             }(),
             e,
             true,
             false,
             {}});
    settle(PlayerViewController::kPlayVideoDelay);
    EXPECT_EQ(player->videoPlay()->m3u8(), "http://127.0.0.1:12345/lanting/v5/1/playlist.m3u8");
    EXPECT_EQ(fake, nullptr); // the engine starts a tenth of a second later
    settle(PlayerViewController::kLocalStartDelay);
    ASSERT_NE(fake, nullptr);
    EXPECT_EQ(fake->openedUrls().back(), "http://127.0.0.1:12345/lanting/v5/1/playlist.m3u8");

    auto served = fetch("/lanting/v5/1/playlist.m3u8");
    ASSERT_TRUE(served);
    EXPECT_EQ(served->status, 200);
    EXPECT_EQ(served->body, text);
    auto escaped = fetch("/lanting/v5/1/escape.ts");
    ASSERT_TRUE(escaped);
    EXPECT_NE(escaped->status, 200);

    fake->makeReady(NAN); // a growing playlist has no end yet
    settle(0);
    ASSERT_TRUE(waitFor([&] {
        auto all = op.requests();
        return std::find(all.begin(), all.end(), "report id=local action=start") != all.end();
    }));
    EXPECT_TRUE(std::isnan(player->movieLength())); // no length until measured
    settle(10);
    EXPECT_EQ(player->movieLength(), 120);

    player->event_touch_close();
    settle(1);
    EXPECT_FALSE(fetch("/lanting/v5/1/playlist.m3u8"));
}

TEST_F(LocalEpisodeTest, EpisodeStartsAndPlaysWhileSlowReadersPipelineToTheLocalServer) {
    // A real episode of 2-second segments of about a megabyte each (lossless pictures), played by
    // the libmpv engine with silent audio.
    const std::string folder = platform::Paths::documents() + "/http/lanting/v5/1";
    std::filesystem::create_directories(folder);
    ASSERT_EQ(std::system(("ffmpeg -hide_banner -loglevel error -y -f lavfi "
                           "-i testsrc=size=640x360:rate=25:duration=8 -f lavfi -i sine=frequency=440:duration=8 "
                           "-c:v libx264 -preset ultrafast -qp 0 -g 25 -pix_fmt yuv420p -c:a aac -f hls "
                           "-hls_time 2 -hls_playlist_type vod -hls_segment_filename " +
                           folder + "/%d.ts " + folder + "/playlist.m3u8")
                              .c_str()),
              0);
    ASSERT_GT(std::filesystem::file_size(folder + "/0.ts"), 256u * 1024);
    platform::media::AudioSession::sharedInstance().setAudioOutput("null");

    auto e = episode("", 1);
    e->setVid(std::nullopt);
    present({title("v5", "已下载", ""),
             [] {
                 auto s = std::make_shared<SiteInfo>();
                 s->setSite(std::string("lanting"));
                 return s;
             }(),
             e,
             true,
             false,
             {}});
    player->session().setPlayerFactory([] { return platform::media::MpvPlayer::create(); });
    settle(PlayerViewController::kPlayVideoDelay);
    ASSERT_TRUE(player->session().localServerRunning());
    ASSERT_EQ(player->videoPlay()->m3u8(), "http://127.0.0.1:12345/lanting/v5/1/playlist.m3u8");

    // As the engine opens the episode, eight local clients each ask for its first segment forty
    // times in one write and read it 1 KiB every 0.2 s, as many as the server has answering threads.
    support::SlowReaders readers(12345, "/lanting/v5/1/0.ts");
    ASSERT_EQ(readers.asked(), 8);
    settle(PlayerViewController::kLocalStartDelay);
    ASSERT_TRUE(player->session().hasPlayer());

    // The episode starts and two seconds of it play. The waits are bounds that only a broken run
    // reaches: a loaded machine decodes late, never this late, and the engine itself gives up on a
    // server that sends nothing for 20 seconds.
    auto within = [](double seconds, const std::function<bool()>& done) {
        return platform::MainLoop::runUntil(done, seconds);
    };
    EXPECT_TRUE(within(40, [&] {
        auto all = op.requests();
        return std::find(all.begin(), all.end(), "report id=local action=start") != all.end();
    }));
    EXPECT_TRUE(within(40, [&] { return player->session().currentTime() >= 2; }))
        << "at " << player->session().currentTime();
    EXPECT_TRUE(player->session().isPlaying());
    EXPECT_NE(player->lb_tip()->text(), PlayerViewController::kFailureText);

    readers.stop();
    player->event_touch_close();
    settle(1);
    platform::media::AudioSession::sharedInstance().reset();
}

} // namespace
