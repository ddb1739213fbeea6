// Downloads into a file through a temporary one, resumed by byte ranges.
#include "NetTestUtil.h"
#include "platform/foundation/Clock.h"
#include "platform/net/HttpRequestImpl.h"
#include "support/LocalServer.h"
#include "support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <sstream>

using nettest::runAsync;
using platform::net::HttpError;
using platform::net::HttpRequest;

namespace {

// Reads the whole file as raw bytes; a missing file gives an empty string, since the stream then
// copies nothing.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Writes or truncates the file with exactly these bytes, with no newline translation, so its size
// is the string's length.
void writeFile(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
}

// Builds a 300000-byte body that repeats the alphabet, so a byte's value depends on its position
// mod 26; data resumed from the wrong offset fails the comparison unless the shift is a multiple
// of 26.
std::string content() {
    std::string s;
    for (int i = 0; i < 300000; ++i)
        s += static_cast<char>('a' + i % 26);
    return s;
}

class DownloadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto& s = srv.server();
        // Honours a "bytes=N-" range with 206, unless told to ignore ranges. Chunked, so that the
        // server library leaves ranges to this handler.
        s.Get("/file.mp4", [this](const httplib::Request& req, httplib::Response& res) {
            // The raw Range header, empty when none was sent, is recorded before any branch so
            // each test can check what the request asked for.
            std::string range = req.get_header_value("Range");
            {
                std::lock_guard lock(mutex);
                rangesSeen.push_back(range);
            }
            long long from = 0, asked = 0;
            if (std::sscanf(range.c_str(), "bytes=%lld-", &asked) == 1 &&
                asked >= static_cast<long long>(body.size())) {
                res.status = 416;
                res.set_header("Content-Range", "bytes */" + std::to_string(body.size()));
                return;
            }
            // When ranges are ignored, the && stops before sscanf, so from stays 0 and the 200
            // below streams the file from its first byte.
            if (honourRanges && std::sscanf(range.c_str(), "bytes=%lld-", &from) == 1) {
                res.status = 206;
                res.set_header("Content-Range", "bytes " + std::to_string(from) + "-" +
                                                    std::to_string(body.size() - 1) + "/" +
                                                    std::to_string(body.size()));
            } else if (range.empty()) {
                // With no Range the body goes out whole with its length, not through the chunked
                // provider.
                res.set_content(body, "video/mp4");
                return;
            } else {
                res.status = 200;
            }
            // The provider's offset counts bytes already sent in this answer, so the file position
            // is from + offset; e.g. from 150000 after one 65536-byte piece reads from 215536.
            res.set_chunked_content_provider(
                "video/mp4", [this, from](size_t offset, httplib::DataSink& sink) {
                    const size_t at = static_cast<size_t>(from) + offset;
                    if (at >= body.size()) {
                        sink.done();
                        return true;
                    }
                    return sink.write(body.data() + at, std::min<size_t>(65536, body.size() - at));
                });
        });
        // Promises the whole file, sends the first half, then closes.
        s.Get("/cut.mp4", [this](const httplib::Request&, httplib::Response& res) {
            // The stated length is the full 300000 bytes, so the client expects more than it gets
            // and the download ends in an error.
            res.set_content_provider(body.size(), "video/mp4",
                                     [this](size_t offset, size_t, httplib::DataSink& sink) {
                                         // The first call writes half the body; the next call
                                         // comes with offset 150000, and returning false closes
                                         // the connection mid-answer.
                                         if (offset >= body.size() / 2) return false;
                                         return sink.write(body.data(), body.size() / 2);
                                     });
        });
        // Whatever answer the test set: status, Content-Range and body as given.
        s.Get("/odd.mp4", [this](const httplib::Request& req, httplib::Response& res) {
            const_cast<httplib::Request&>(req).ranges.clear(); // sent as set, not cut to the range
            // odd is written by the test thread under this mutex, so the handler reads it under
            // the same lock.
            std::lock_guard lock(mutex);
            res.status = odd.status;
            if (!odd.contentRange.empty()) res.set_header("Content-Range", odd.contentRange);
            res.set_content(odd.body, "video/mp4");
        });
        // States the whole file's length, sends its first kilobyte, then waits for the test.
        s.Get("/stalled.mp4", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(body.size(), "video/mp4",
                                     [this](size_t offset, size_t, httplib::DataSink& sink) {
                                         // Only the first call writes, 1000 bytes; any later call
                                         // blocks until TearDown sets released or 60 seconds pass,
                                         // then drops the connection.
                                         if (offset == 0) return sink.write(body.data(), 1000);
                                         nettest::stall(released, 60);
                                         return false;
                                     });
        });
        s.Get("/missing.mp4", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("not here", "text/plain");
        });
        srv.start();
    }

    // Releases a handler stalled in /stalled.mp4; TearDown runs before the members are destroyed,
    // so the server thread can return before srv stops.
    void TearDown() override { released = true; }

    // Each download writes into temp, moves it to dest when done, and may resume from what temp
    // already holds; compression is off so the bytes received are the file's own.
    std::shared_ptr<HttpRequest> download(const std::string& path) {
        auto req = HttpRequest::create(srv.url(path));
        req->setAllowCompressedResponse(false);
        req->setDownloadDestinationPath(dest);
        req->setTemporaryFileDownloadPath(temp);
        req->setAllowResumeForFileDownloads(true);
        return req;
    }

    support::LocalServer srv;
    support::TempDir dir;
    // dir is declared before dest and temp, so it exists when their initializers call dir.file.
    std::string dest = dir.file("ep.mp4");
    std::string temp = dir.file("ep.mp4.download.mp4");
    const std::string body = content();
    // Atomic because the server thread reads it while a test may change it.
    std::atomic<bool> honourRanges{true};
    std::atomic<bool> released{false};
    std::mutex mutex;
    // Each Range header value the /file.mp4 handler received, in order, with "" for none; guarded
    // by mutex.
    std::vector<std::string> rangesSeen;
    struct {
        int status = 200;
        std::string contentRange;
        std::string body;
    } odd;
};

TEST_F(DownloadTest, FreshDownloadMovesTheTemporaryToTheDestination) {
    auto req = download("/file.mp4");
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
    req->onProgress = [&](HttpRequest&, std::int64_t got, std::int64_t total) {
        progress.emplace_back(got, total);
    };
    ASSERT_TRUE(runAsync(req));
    ASSERT_FALSE(req->error()) << req->error()->message;

    // The body went to the file, so the request's in-memory data stays empty, and no temporary
    // existed, so no range was asked for.
    EXPECT_TRUE(readFile(dest) == body);
    EXPECT_FALSE(std::filesystem::exists(temp));
    EXPECT_TRUE(req->responseData().empty());
    EXPECT_EQ(rangesSeen, std::vector<std::string>{""});
    ASSERT_FALSE(progress.empty());
    const std::int64_t size = static_cast<std::int64_t>(body.size());
    EXPECT_EQ(progress.back().first, size);
    EXPECT_EQ(progress.back().second, size);
    // Progress may repeat a count but never goes back.
    for (size_t i = 1; i < progress.size(); ++i)
        EXPECT_LE(progress[i - 1].first, progress[i].first);
    EXPECT_GT(HttpRequest::averageBandwidthUsedPerSecond(), 0);
}

TEST(Bandwidth, AveragesTheLastFiveSecondsOfThePlatformClock) {
    // Far from any time other tests of this process recorded at.
    platform::Clock::useManual(4e9);
    platform::net::recordBytesReceived(3000);
    platform::Clock::advance(1);
    platform::net::recordBytesReceived(2000);
    // Both records fall within the last five seconds: (3000 + 2000) / 5 = 1000.
    EXPECT_EQ(HttpRequest::averageBandwidthUsedPerSecond(), 1000);
    platform::Clock::advance(4);
    // Five seconds after the first record only the 2000 remain: 2000 / 5 = 400.
    EXPECT_EQ(HttpRequest::averageBandwidthUsedPerSecond(), 400); // the first second has left
    platform::Clock::advance(1);
    EXPECT_EQ(HttpRequest::averageBandwidthUsedPerSecond(), 0);
    // Puts the real clock back for the tests that run after this one.
    platform::Clock::useSystem();
}

TEST_F(DownloadTest, AnInterruptedDownloadResumesWithARange) {
    auto first = download("/cut.mp4");
    // The cut answer fails, leaving its received prefix in temp; kept is whatever arrived, at most
    // half the body.
    ASSERT_TRUE(runAsync(first));
    ASSERT_TRUE(first->error());
    EXPECT_FALSE(std::filesystem::exists(dest));
    const auto kept = std::filesystem::file_size(temp);
    EXPECT_TRUE(readFile(temp) == body.substr(0, kept));
    ASSERT_GT(kept, 0u);

    auto second = download("/file.mp4");
    std::int64_t firstReported = -1;
    second->onProgress = [&](HttpRequest&, std::int64_t got, std::int64_t) {
        if (firstReported < 0) firstReported = got;
    };
    ASSERT_TRUE(runAsync(second));
    ASSERT_FALSE(second->error()) << second->error()->message;
    EXPECT_EQ(second->responseStatusCode(), 206);
    // The resume asks from exactly the temporary's size, e.g. "bytes=150000-" if the whole first
    // half arrived.
    EXPECT_EQ(rangesSeen.back(), "bytes=" + std::to_string(kept) + "-");
    EXPECT_TRUE(readFile(dest) == body);
    // Progress counts the resumed bytes from temp plus this answer, so its first report is above
    // kept, while totalBytesRead counts only this answer's 300000 - kept bytes.
    EXPECT_GT(firstReported, static_cast<std::int64_t>(kept)); // counts the resumed part
    EXPECT_EQ(second->totalBytesRead(), static_cast<std::int64_t>(body.size() - kept));
}

TEST_F(DownloadTest, AServerIgnoringTheRangeStartsTheFileOver) {
    // The 18 stale bytes make the request ask "bytes=18-"; the 200 answer must replace them rather
    // than be appended after them.
    writeFile(temp, "stale partial data");
    honourRanges = false;
    auto req = download("/file.mp4");
    ASSERT_TRUE(runAsync(req));
    ASSERT_FALSE(req->error());
    EXPECT_EQ(rangesSeen.back(), "bytes=18-");
    EXPECT_EQ(req->responseStatusCode(), 200);
    EXPECT_TRUE(readFile(dest) == body);
}

TEST_F(DownloadTest, WithoutResumeAnOldTemporaryIsReplaced) {
    writeFile(temp, "stale partial data");
    auto req = download("/file.mp4");
    // With resume off the old temporary is not offered as a range and is overwritten.
    req->setAllowResumeForFileDownloads(false);
    ASSERT_TRUE(runAsync(req));
    EXPECT_EQ(rangesSeen.back(), "");
    EXPECT_TRUE(readFile(dest) == body);
}

TEST_F(DownloadTest, ACompleteTemporaryIsMovedWhenTheServerHasNothingMore) {
    // A temporary holding the whole file makes the request ask for bytes past the end; the 416
    // answer counts as completion, and temp is moved to dest.
    writeFile(temp, body);
    auto req = download("/file.mp4");
    ASSERT_TRUE(runAsync(req));
    EXPECT_FALSE(req->error());
    EXPECT_EQ(req->responseStatusCode(), 416);
    EXPECT_TRUE(readFile(dest) == body);
    EXPECT_FALSE(std::filesystem::exists(temp));
}

TEST_F(DownloadTest, AnErrorAnswerLeavesThePartialFileAlone) {
    writeFile(temp, "partial");
    // A 404 leaves both files as they were: the partial data stays for a later resume.
    auto req = download("/missing.mp4");
    ASSERT_TRUE(runAsync(req));
    EXPECT_EQ(req->responseStatusCode(), 404);
    EXPECT_EQ(readFile(temp), "partial");
    EXPECT_FALSE(std::filesystem::exists(dest));
}

// Answers to a resumed download that do not end in the whole file never reach the destination.
// One that contradicts the partial file (a range elsewhere, a file shorter than what is kept, an
// empty body) drops the partial file; a consistent part of the rest is kept for the next run; a
// success status that a download does not take leaves everything alone.
TEST_F(DownloadTest, AnswersThatDoNotEndTheFileNeverReachTheDestination) {
    // Suffix "/300000" for Content-Range values, the total file length.
    const std::string total = "/" + std::to_string(body.size());
    struct Case {
        const char* name;
        int status;
        std::string contentRange;
        std::string sent;
        std::optional<HttpError::Kind> error;
        std::optional<std::string> kept; // the temporary afterwards
    } cases[] = {
        {"range elsewhere", 206, "bytes 500-999" + total, body.substr(500, 500), HttpError::WrongSize, {}},
        {"body shorter than its range", 206, "bytes 1000-2999" + total, body.substr(1000, 1000),
         HttpError::WrongSize, {}},
        {"part of the rest", 206, "bytes 1000-1999" + total, body.substr(1000, 1000), HttpError::Other,
         body.substr(0, 2000)},
        {"file shorter than the temporary", 416, "bytes */800", "", HttpError::WrongSize, {}},
        {"empty whole answer", 200, "", "", HttpError::WrongSize, {}},
        {"other success status", 203, "", body, std::nullopt, body.substr(0, 1000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rewritten every case, since a previous case may have deleted or extended it; each run
        // starts with 1000 kept bytes and asks "bytes=1000-".
        writeFile(temp, body.substr(0, 1000));
        {
            std::lock_guard lock(mutex);
            // The answer /odd.mp4 sends for this case: status, Content-Range and body.
            odd = {c.status, c.contentRange, c.sent};
        }
        auto req = download("/odd.mp4");
        ASSERT_TRUE(runAsync(req));
        ASSERT_EQ(req->error().has_value(), c.error.has_value());
        if (c.error) {
            EXPECT_EQ(req->error()->kind, *c.error) << req->error()->message;
        }
        EXPECT_FALSE(std::filesystem::exists(dest));
        // "part of the rest" appends bytes 1000 to 1999 to temp, giving 2000 kept bytes but an
        // Other error, since the file ends at byte 299999.
        EXPECT_EQ(std::filesystem::exists(temp), c.kept.has_value());
        if (c.kept) {
            EXPECT_TRUE(readFile(temp) == *c.kept);
        }
    }
}

// A file capped below the length its answer states is refused on the answer's head: not a byte of
// it is written, however slowly the rest would come.
TEST_F(DownloadTest, AStatedLengthOverTheCapIsRefusedBeforeAByteIsWritten) {
    auto req = download("/stalled.mp4");
    // Cap 299999 against a stated length of 300000: refused by one byte.
    req->setMaxFileBytes(static_cast<std::int64_t>(body.size()) - 1);
    std::int64_t reported = 0;
    req->onProgress = [&](HttpRequest&, std::int64_t got, std::int64_t) {
        reported = std::max(reported, got);
    };
    // Without the refusal the request would wait for the stalled rest until its time-out.
    ASSERT_TRUE(runAsync(req, 60));
    ASSERT_TRUE(req->error());
    EXPECT_EQ(req->error()->kind, HttpError::TooLarge) << req->error()->message;
    EXPECT_EQ(req->totalBytesRead(), 0);
    EXPECT_EQ(reported, 0);
    // Refused before opening the temporary, so neither file is created.
    EXPECT_FALSE(std::filesystem::exists(temp));
    EXPECT_FALSE(std::filesystem::exists(dest));
}

TEST_F(DownloadTest, AnUnwritableTemporaryFails) {
    auto req = download("/file.mp4");
    // A temporary path inside a missing folder cannot be opened, which fails as FileError before
    // dest is touched.
    req->setTemporaryFileDownloadPath(dir.file("no-such-folder/x.download"));
    ASSERT_TRUE(runAsync(req));
    ASSERT_TRUE(req->error());
    EXPECT_EQ(req->error()->kind, HttpError::FileError);
    EXPECT_FALSE(std::filesystem::exists(dest));
}

} // namespace
