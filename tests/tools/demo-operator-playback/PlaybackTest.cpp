// The operator's sample media in a real player (libmpv with null outputs): every address form the
// catalogue hands out opens, has the clip's length, and every segment of it is fetched.
#include "core/Base64.h"
#include "demo-operator/DemoOperator.h"
#include "demo-operator/MediaStore.h"
#include "support/TempDir.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <mpv/client.h>
#include <thread>

namespace {

// What open() learned: whether mpv reported the file loaded, and its length in seconds, which
// stays 0 unless mpv fills it in.
struct Opened {
    bool loaded = false;
    double duration = 0;
};

class OperatorPlayback : public ::testing::Test {
  protected:
    // The operator must be serving before the player is made, since every test opens addresses it
    // hands out.
    void SetUp() override {
        DemoOperator::Options o = DemoOperator::Options::withSharedMedia(dir.path());
        op = std::make_unique<DemoOperator>(o);
        std::string error;
        ASSERT_TRUE(op->start(&error)) << error;

        mpv = mpv_create();
        ASSERT_TRUE(mpv);
        // Null video and audio outputs need no devices; the player stays paused, and the cache
        // with 20 seconds of read-ahead makes it keep fetching ahead while paused; terminal "no"
        // keeps mpv's own output off the console.
        for (auto [k, v] : {std::pair{"vo", "null"},
                            {"ao", "null"},
                            {"pause", "yes"},
                            {"cache", "yes"},
                            {"demuxer-readahead-secs", "20"},
                            {"terminal", "no"}})
            mpv_set_option_string(mpv, k, v);
        // Options are set before initialization; a nonzero result means the player cannot be used.
        ASSERT_EQ(mpv_initialize(mpv), 0);
        // Warnings and worse arrive as log events, which waitFor prints to standard error.
        mpv_request_log_messages(mpv, "warn");
    }
    void TearDown() override {
        // SetUp can fail before mpv_create or before it succeeds, so the handle may still be null
        // here.
        if (mpv) mpv_terminate_destroy(mpv);
    }

    // Loads the address, reads its length, runs `whileOpen`, then stops and waits for the end of it.
    Opened open(const std::string& url, const std::function<void()>& whileOpen = {}) {
        Opened out;
        const char* load[] = {"loadfile", url.c_str(), nullptr};
        // loadfile only queues the load; whether it opened is learned from the events waited for
        // next.
        EXPECT_EQ(mpv_command(mpv, load), 0);
        // whileOpen runs only for a file that loaded; otherwise out.loaded stays false and its
        // length 0.
        if (waitFor(MPV_EVENT_FILE_LOADED)) {
            out.loaded = true;
            mpv_get_property(mpv, "duration", MPV_FORMAT_DOUBLE, &out.duration);
            if (whileOpen) whileOpen();
            // Stopping and then waiting for END_FILE drains this file's end event, so the next
            // open() does not take it for a failure of its own file.
            const char* stop[] = {"stop", nullptr};
            mpv_command(mpv, stop);
            waitFor(MPV_EVENT_END_FILE);
        }
        return out;
    }

    // True when `id` arrives before the file ends or 20 seconds pass.
    bool waitFor(mpv_event_id id) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            // A one-second wait lets the deadline be checked at least once a second even when no
            // event comes.
            mpv_event* e = mpv_wait_event(mpv, 1);
            if (e->event_id == MPV_EVENT_LOG_MESSAGE) {
                auto* m = static_cast<mpv_event_log_message*>(e->data);
                std::fprintf(stderr, "mpv %s: %s", m->prefix, m->text);
            }
            if (e->event_id == id) return true;
            // An end of file that was not the event sought ends the wait at once, so an address
            // that fails to load returns false without waiting out the 20 seconds.
            if (e->event_id == MPV_EVENT_END_FILE) return false;
        }
        return false;
    }

    // Waits until the operator has served every segment below `folder`.
    bool segmentsFetched(const std::string& folder) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            // Each segment counts at most once: the first request for its exact path answered 200
            // or 206 counts it, and the break skips repeats; a folder of "/media/a/320/" matches
            // only "/media/a/320/seg000.ts" and so on.
            int fetched = 0;
            for (int k = 0; k < demo::MediaStore::kSegments; ++k) {
                char name[32];
                // Names are zero-padded to three digits: seg000.ts, seg001.ts, and so on up to
                // kSegments - 1.
                std::snprintf(name, sizeof name, "seg%03d.ts", k);
                for (const auto& r : op->requestsTo(name))
                    if (r.path == folder + name && (r.status == 200 || r.status == 206)) {
                        ++fetched;
                        break;
                    }
            }
            if (fetched == demo::MediaStore::kSegments) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // The first episode of the first group the site lists for the title; the detail is
    // dereferenced without a check, so the title must exist in the catalogue.
    nlohmann::json episode(int titleId, const std::string& site) {
        auto d = *op->catalogue().detail(std::to_string(titleId), op->addresses());
        return d["submovies"][site][0]["submovies"][0];
    }

    support::TempDir dir{"demo-operator"};
    std::unique_ptr<DemoOperator> op;
    mpv_handle* mpv = nullptr;
};

TEST_F(OperatorPlayback, EveryDefinitionPlaysWithAllItsSegments) {
    const auto playUrls = episode(2003, "lanting")["play_urls"];
    for (const char* def : {"320", "720", "1080"}) {
        SCOPED_TRACE(def);
        const std::string url = playUrls[def];
        // The path from "/media/" through the last slash, trailing slash included:
        // ".../media/a/b/index.m3u8" gives "/media/a/b/".
        const std::string folder = url.substr(url.find("/media/"), url.rfind('/') - url.find("/media/") + 1);
        bool fetched = false;
        // The segment check runs while the file is still open, so the paused player can go on
        // reading ahead during the wait.
        Opened o = open(url, [&] { fetched = segmentsFetched(folder); });
        ASSERT_TRUE(o.loaded);
        EXPECT_NEAR(o.duration, demo::MediaStore::kClipSeconds, 0.5);
        EXPECT_TRUE(fetched) << folder; // absolute, root-relative and relative addresses
    }
}

TEST_F(OperatorPlayback, MasterPlaylistMp4AndResolvedAddressesPlay) {
    const std::string master = episode(2003, "lanting")["m3u8"];
    const std::string mp4 = episode(2003, "qingmu")["m3u8"];
    const std::string found = op->backendBase() + "media/hls/ep/2003001/720/index.m3u8";
    // The resolver is given the stream address Base64-encoded in "o", with the episode in "sid".
    const std::string resolved = op->resolverAddress() + "?o=" + Base64::encode(found) + "&sid=2003001&v=1.0";
    for (const std::string& url : {master, mp4, resolved}) {
        SCOPED_TRACE(url);
        Opened o = open(url);
        ASSERT_TRUE(o.loaded);
        EXPECT_NEAR(o.duration, demo::MediaStore::kClipSeconds, 0.5);
    }
    // Whole or by byte ranges, every MP4 request was answered.
    ASSERT_FALSE(op->requestsTo(".mp4").empty());
    // A request with a Range header must be answered 206, one without it 200.
    for (const auto& r : op->requestsTo(".mp4"))
        EXPECT_EQ(r.status, r.range.empty() ? 200 : 206) << r.range;
}

} // namespace
