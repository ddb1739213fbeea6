// The operator's media side: playlists in the forms the download engine must cope with, MP4 by
// byte ranges, episode pages for the stream-address finder, the address resolver, and the media
// faults. The media are made once for the whole suite.
#include "Fetch.h"
#include "core/Base64.h"
#include "core/NSString_DES.h"
#include "demo-operator/DemoOperator.h"
#include "support/TempDir.h"

#include <chrono>
#include <gtest/gtest.h>
#include <regex>
#include <set>

using fetchtest::fetch;
using nlohmann::json;

namespace {

constexpr const char* kMediaAgent =
    "AppleCoreMedia/1.0.0.9A405 (iPhone; U; CPU OS 5_0_1 like Mac OS X; zh_cn)";

// An address text made absolute against a playlist address: "http..." stays, "/..." joins the
// origin, anything else joins the playlist's folder (its query dropped).
std::string resolve(const std::string& base, const std::string& ref) {
    if (ref.rfind("http", 0) == 0) return ref;
    // hostEnd is the first slash after the scheme's "://", so substr(0, hostEnd) keeps the scheme,
    // host and port only.
    const size_t hostEnd = base.find('/', base.find("://") + 3);
    if (ref[0] == '/') return base.substr(0, hostEnd) + ref;
    // The query is cut off first so that a slash inside it cannot be taken as the end of the
    // folder.
    const std::string noQuery = base.substr(0, base.find('?'));
    return noQuery.substr(0, noQuery.rfind('/') + 1) + ref;
}

class OperatorMedia : public ::testing::Test {
  protected:
    // Runs once before the suite. A throwaway operator generates the media into the shared folder
    // and is destroyed when this function returns; a failed makeMedia ends the setup with its
    // error text. The TempDir only gives that operator a working path.
    static void SetUpTestSuite() {
        mediaDir = new support::TempDir("demo-media");
        // Kept beside the test program, so that ffmpeg runs once per build and not once per test.
        media = DemoOperator::Options::sharedMediaDir();
        DemoOperator::Options o = DemoOperator::Options::onFreePorts(mediaDir->path());
        o.mediaDir = media;
        DemoOperator maker(o);
        std::string error;
        ASSERT_TRUE(maker.makeMedia(&error)) << error;
    }
    // Only the suite's TempDir is freed here; the shared media folder is not touched.
    static void TearDownTestSuite() {
        delete mediaDir;
        mediaDir = nullptr;
    }

    // Each test gets its own operator on free ports with a fresh folder, pointed at the prebuilt
    // media. A failing start or mediaReady stops the test before any fetch.
    void SetUp() override {
        DemoOperator::Options o = DemoOperator::Options::onFreePorts(dir.path());
        o.mediaDir = media;
        op = std::make_unique<DemoOperator>(o);
        ASSERT_TRUE(op->start());
        ASSERT_TRUE(op->mediaReady());
    }

    // Picks the first episode of the first page listed for the site in the title's detail. The
    // detail result is dereferenced without a check, so titleId must exist in the catalogue.
    json episode(int titleId, const std::string& site) {
        json d = *op->catalogue().detail(std::to_string(titleId), op->addresses());
        return d["submovies"][site][0]["submovies"][0];
    }

    // Shared by all tests of the suite and set in SetUpTestSuite; dir and op below are per test.
    static inline support::TempDir* mediaDir = nullptr;
    static inline std::filesystem::path media;
    support::TempDir dir{"demo-operator"};
    std::unique_ptr<DemoOperator> op;
};

// The variant addresses must equal the detail's play_urls for 320, 720 and 1080 in that order,
// with bandwidths rising strictly, and each must answer 200.
TEST_F(OperatorMedia, MasterPlaylistListsThreeDefinitionsInTheCrLfForm) {
    const std::string master = episode(2001, "lanting")["m3u8"];
    auto r = fetch(master);
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.header("content-type"), "application/vnd.apple.mpegurl");
    // Group 1 is the bandwidth and group 2 the address on the next line. The literal \r\n means a
    // playlist with bare LF lines yields no matches and fails the count of three.
    static const std::regex kVariant("#EXT-X-STREAM-INF:PROGRAM-ID=\\d+,BANDWIDTH=(\\d+)\r\n([^\n\r]+)");
    std::vector<std::pair<long, std::string>> variants;
    for (std::sregex_iterator it(r.body.begin(), r.body.end(), kVariant), end; it != end; ++it)
        variants.emplace_back(std::stol((*it)[1]), (*it)[2]);
    ASSERT_EQ(variants.size(), 3u);
    EXPECT_LT(variants[0].first, variants[1].first);
    EXPECT_LT(variants[1].first, variants[2].first);
    const json playUrls = episode(2001, "lanting")["play_urls"];
    const std::vector<std::string> defs{"320", "720", "1080"};
    for (size_t i = 0; i < 3; ++i) {
        // Variant addresses are absolute: the downloader fetches them as they stand.
        EXPECT_EQ(variants[i].second, playUrls[defs[i]]);
        EXPECT_EQ(fetch(variants[i].second).status, 200);
    }
}

// For each definition the media playlist must be a VOD list ending in the end tag, with exactly
// three segments whose references use all three address forms between them.
TEST_F(OperatorMedia, MediaPlaylistsMixAddressFormsAndEverySegmentResolves) {
    const json playUrls = episode(3001, "lanting")["play_urls"];
    for (const char* def : {"320", "720", "1080"}) {
        SCOPED_TRACE(def);
        const std::string address = playUrls[def];
        auto r = fetch(address);
        ASSERT_EQ(r.status, 200);
        EXPECT_NE(r.body.find("#EXT-X-PLAYLIST-TYPE:VOD\n"), std::string::npos);
        // "#EXT-X-ENDLIST\n" is 15 characters, hence size() - 15 takes exactly the tail.
        EXPECT_EQ(r.body.substr(r.body.size() - 15), "#EXT-X-ENDLIST\n");
        static const std::regex kEntry("#EXTINF:(\\d+)[^\n]*\n([^\n\r]+)");
        std::set<char> forms;
        int segments = 0;
        for (std::sregex_iterator it(r.body.begin(), r.body.end(), kEntry), end; it != end; ++it) {
            EXPECT_GE(std::stoi((*it)[1]), 1); // the downloader skips entries under a second
            const std::string ref = (*it)[2];
            // 'a' is absolute, 'r' is origin-relative and 'l' is relative to the playlist's
            // folder, in the same order as resolve's cases.
            forms.insert(ref.rfind("http", 0) == 0 ? 'a' : ref[0] == '/' ? 'r' : 'l');
            auto seg = fetch(resolve(address, ref),
                             fetchtest::Request::with({std::string("User-Agent: ") + kMediaAgent,
                                                       "Accept: */*", "Accept-Encoding: identity"}));
            ASSERT_EQ(seg.status, 200) << ref;
            EXPECT_EQ(seg.header("content-type"), "video/mp2t");
            ASSERT_FALSE(seg.body.empty());
            EXPECT_EQ(seg.body[0], '\x47'); // MPEG-TS sync byte
            ++segments;
        }
        EXPECT_EQ(segments, 3);
        EXPECT_EQ(forms, (std::set<char>{'a', 'r', 'l'}));
    }
    // The first recorded .ts request must carry the agent and encoding sent above, which shows the
    // operator records those headers as they arrived.
    auto seen = op->requestsTo(".ts");
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].userAgent, kMediaAgent);
    EXPECT_EQ(seen[0].acceptEncoding, "identity");
}

// Fetches the whole file, then a closed range, an open range and a HEAD, and compares each with
// the whole body.
TEST_F(OperatorMedia, Mp4IsServedWithByteRanges) {
    const std::string mp4 = episode(1002, "qingmu")["m3u8"];
    EXPECT_TRUE(episode(1002, "qingmu")["isMp4"].get<bool>());
    auto whole = fetch(mp4);
    ASSERT_EQ(whole.status, 200);
    ASSERT_GT(whole.body.size(), 1000u);
    EXPECT_EQ(whole.header("content-length"), std::to_string(whole.body.size()));
    // An MP4 file opens with a 4-byte box size followed by the "ftyp" box type, so bytes 4 to 7
    // are compared.
    EXPECT_EQ(whole.body.substr(4, 4), "ftyp");

    // "bytes=100-199" is inclusive, so 100 bytes are expected, matching substr(100, 100); the
    // content-range carries the full size after the slash.
    auto part = fetch(mp4, fetchtest::Request::with({"Range: bytes=100-199"}));
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.header("content-range"), "bytes 100-199/" + std::to_string(whole.body.size()));
    EXPECT_EQ(part.body, whole.body.substr(100, 100));
    EXPECT_EQ(op->requestsTo(".mp4").back().range, "bytes=100-199");
    EXPECT_EQ(op->requestsTo(".mp4").back().status, 206);

    // Resuming from an offset gives the rest of the file.
    auto rest = fetch(mp4, fetchtest::Request::with({"Range: bytes=1000-"}));
    EXPECT_EQ(rest.status, 206);
    EXPECT_EQ(rest.body, whole.body.substr(1000));

    // A HEAD asks for no body, yet content-length must still report the full size.
    fetchtest::Request head;
    head.head = true;
    auto probe = fetch(mp4, head);
    EXPECT_EQ(probe.status, 200);
    EXPECT_EQ(probe.header("content-length"), std::to_string(whole.body.size()));
}

// Each setFault replaces the fault before it. A count of 1 limits the fault to one matching
// request, after which normal replies resume.
TEST_F(OperatorMedia, MediaFaultsCutStallSlowOrRefuseTheBody) {
    using K = demo::Fault::Kind;
    const json playUrls = episode(1003, "lanting")["play_urls"];
    const std::string playlist = playUrls["320"];
    // folder keeps its trailing slash so segment names append directly; seg000.ts to seg002.ts are
    // fetched straight from it.
    const std::string folder = playlist.substr(0, playlist.rfind('/') + 1);
    const std::string mp4 = episode(1003, "qingmu")["m3u8"];
    // The unfaulted size is measured first as the baseline for the halves checked below.
    const size_t mp4Size = fetch(mp4).body.size();

    // A 404 on segment 1 of every playlist, the other segments untouched.
    op->setFault(demo::Fault::segment(1, K::NotFound));
    EXPECT_EQ(fetch(folder + "seg000.ts").status, 200);
    EXPECT_EQ(fetch(folder + "seg001.ts").status, 404);
    EXPECT_EQ(fetch(folder + "seg002.ts").status, 200);

    // A dropped connection: half the body, then the connection closes.
    op->setFault(demo::Fault::on(".mp4", K::Drop, 1));
    auto dropped = fetch(mp4);
    EXPECT_FALSE(dropped.ok());
    // Half is integer division: a 12345-byte file would give 6172 bytes before the close.
    EXPECT_EQ(dropped.body.size(), mp4Size / 2);
    EXPECT_EQ(fetch(mp4).body.size(), mp4Size); // worn off

    // A stall: half the body, then nothing until the client gives up.
    auto stall = demo::Fault::on(".mp4", K::Stall, 1);
    stall.seconds = 60;
    op->setFault(stall);
    fetchtest::Request quick;
    // 800 ms runs out long before the 60-second stall, so curl reports a timeout with the first
    // half already received.
    quick.timeoutMs = 800;
    auto stalled = fetch(mp4, quick);
    EXPECT_EQ(stalled.error, CURLE_OPERATION_TIMEDOUT);
    EXPECT_EQ(stalled.body.size(), mp4Size / 2);

    // A throttled body arrives whole, but no faster than the rate.
    auto slow = demo::Fault::on(".mp4", K::Throttle);
    slow.bytesPerSecond = 20000;
    op->setFault(slow);
    const auto started = std::chrono::steady_clock::now();
    // 8000 bytes at 20000 bytes per second need at least 0.4 s; the test accepts anything from
    // 0.35 s up.
    auto throttled = fetch(mp4, fetchtest::Request::with({"Range: bytes=0-7999"}));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(throttled.status, 206);
    EXPECT_EQ(throttled.body.size(), 8000u);
    EXPECT_GE(seconds, 0.35);
}

// Three page kinds are checked: a delayed page holding the stream address and its delay in
// milliseconds (3000 by default, or the delay query's value), a site page that shows the address
// only to the site's user agent, and a page with no src attribute.
TEST_F(OperatorMedia, EpisodePagesYieldTheStreamAddressTheirOwnWay) {
    const std::string id = episode(1001, "feiyu")["id"];
    const std::string video = op->backendBase() + "media/hls/ep/" + id + "/720/index.m3u8";
    const std::string delayedUrl = episode(1001, "feiyu")["vodurl"];
    auto delayed = fetch(delayedUrl);
    EXPECT_EQ(delayed.status, 200);
    EXPECT_NE(delayed.body.find(video), std::string::npos);
    EXPECT_NE(delayed.body.find("}, 3000);"), std::string::npos);
    EXPECT_NE(fetch(delayedUrl + "?delay=5500").body.find("}, 5500);"), std::string::npos);

    // The site page reveals its address only to the site's own user agent.
    json d = *op->catalogue().detail("1001", op->addresses());
    const std::string siteAgent = d["siteua"]["yunbo"];
    const std::string sitePage = episode(1001, "yunbo")["vodurl"];
    EXPECT_NE(fetch(sitePage, fetchtest::Request::with({"User-Agent: " + siteAgent})).body.find(video),
              std::string::npos);
    EXPECT_EQ(fetch(sitePage, fetchtest::Request::with({"User-Agent: Mozilla/5.0"})).body.find(video),
              std::string::npos);
    // The last recorded .html request carries the agent just sent, so the address was withheld
    // from the agent the operator saw.
    EXPECT_EQ(op->requestsTo(".html").back().userAgent, "Mozilla/5.0");

    EXPECT_EQ(fetch(episode(1001, "kongzhan")["vodurl"]).body.find("src="), std::string::npos);
    // The blocked page sits under the fragment that the configuration blocks.
    const std::string blocked = episode(1001, "heimingdan")["vodurl"];
    // The init.php reply is opened with the operator's own open method to read the blacklist
    // fragment it configures.
    auto init = op->open(fetch(op->configBase() + "init.php").body);
    ASSERT_TRUE(init);
    const std::string fragment = (*init)["data"]["openurl_blacklists"][0];
    EXPECT_NE(blocked.find(fragment), std::string::npos);
    // No regular site address may contain the fragment, so the blacklist catches only the blocked
    // site's page.
    for (const char* site : {"lanting", "qingmu", "feiyu", "yunbo"}) {
        for (const char* key : {"m3u8", "vodurl"}) {
            const std::string address = episode(1001, site)[key];
            EXPECT_EQ(address.find(fragment), std::string::npos) << site;
        }
    }
}

// Padding with 0 to 5 'a's shifts the Base64 alignment of the trailing characters until the
// encoding holds both '+' and '/'. The ASSERTs below stop the test if six tries are not enough.
TEST_F(OperatorMedia, ResolverServesTheFoundStreamWithAbsoluteSegments) {
    // A found address whose Base64 holds "+" and "/", which the program sends unescaped.
    std::string found, o;
    for (int pad = 0; pad < 6 && (o.find('+') == std::string::npos || o.find('/') == std::string::npos);
         ++pad) {
        found =
            op->backendBase() + "media/hls/ep/1001001/720/index.m3u8?k=" + std::string(pad, 'a') + "~?~>>>";
        o = Base64::encode(found);
    }
    ASSERT_NE(o.find('+'), std::string::npos);
    ASSERT_NE(o.find('/'), std::string::npos);
    // o goes into the query unescaped; a form decoder would read '+' as a space, so the 200 below
    // shows the resolver keeps it.
    auto r = fetch(op->resolverAddress() + "?o=" + o + "&sid=1001001&v=1.0");
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.header("content-type"), "application/vnd.apple.mpegurl");
    static const std::regex kEntry("#EXTINF:[^\n]*\n([^\n\r]+)");
    int segments = 0;
    for (std::sregex_iterator it(r.body.begin(), r.body.end(), kEntry), end; it != end; ++it) {
        const std::string ref = (*it)[1];
        // rfind(base, 0) == 0 means the segment address starts with the backend base, so the
        // resolver made every reference absolute.
        EXPECT_EQ(ref.rfind(op->backendBase(), 0), 0u) << ref;
        EXPECT_EQ(fetch(ref).status, 200);
        ++segments;
    }
    EXPECT_EQ(segments, 3);
    EXPECT_EQ(op->requestsTo("/m3u8").back().param("sid"), "1001001");

    // Somebody else's address is handed on; a broken one is refused.
    auto away =
        fetch(op->resolverAddress() + "?o=" + Base64::encode("http://127.0.0.1:9/elsewhere.m3u8") + "&sid=1");
    // An address off the backend is answered with a 302 to the decoded address itself.
    EXPECT_EQ(away.status, 302);
    EXPECT_EQ(away.header("location"), "http://127.0.0.1:9/elsewhere.m3u8");
    EXPECT_EQ(fetch(op->resolverAddress() + "?o=not%20base64&sid=1").status, 400);
    EXPECT_EQ(fetch(op->configBase() + "m3u8?o=" + o).status, 404); // the resolver lives on the backend port
}

} // namespace
