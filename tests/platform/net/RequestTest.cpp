// What a request sends and how its answer is read: form bodies, headers, user agents, gzip,
// character sets, redirects, cookies, connections and limits.
#include "NetTestUtil.h"
#include "support/LocalServer.h"

#include <gtest/gtest.h>
#include <mutex>
#include <zlib.h>

using nettest::runAsync;
using platform::net::HttpError;
using platform::net::HttpRequest;

namespace {

// Compresses text into a gzip stream in one call; windowBits 15 + 16 makes deflate write a gzip
// wrapper instead of zlib's.
std::string gzip(const std::string& text) {
    z_stream zs{};
    deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // deflateBound plus a margin sizes the buffer so one Z_FINISH call can emit the whole stream;
    // out is then cut to total_out.
    std::string out(deflateBound(&zs, text.size()) + 32, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    zs.avail_in = static_cast<uInt>(text.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// A server that remembers the last request it saw.
class RequestTest : public ::testing::Test {
  protected:
    // Both routes record the request they received and answer with a fixed body; /echo also sets
    // X-Reply for the header tests.
    void SetUp() override {
        auto& s = srv.server();
        s.Get("/echo", [this](const httplib::Request& req, httplib::Response& res) {
            remember(req);
            res.set_header("X-Reply", "yes");
            res.set_content("hello", "application/octet-stream");
        });
        s.Post("/form", [this](const httplib::Request& req, httplib::Response& res) {
            remember(req);
            res.set_content("ok", "text/plain");
        });
        srv.start();
    }

    // Handlers run on server threads, so the copy of the request and its client port go in under
    // the mutex.
    void remember(const httplib::Request& req) {
        std::lock_guard lock(mutex);
        last = req;
        ports.push_back(req.remote_port);
    }
    // Returns a copy taken under the lock, so the test never reads last while a handler writes it.
    httplib::Request lastRequest() {
        std::lock_guard lock(mutex);
        return last;
    }

    support::LocalServer srv;
    std::mutex mutex;
    httplib::Request last;
    std::vector<int> ports;
};

TEST_F(RequestTest, FormPostEscapesReservedCharactersAsUtf8) {
    auto req = HttpRequest::create(srv.url("/form"));
    // Reserved characters, space and '%' all go out percent-escaped; space becomes %20, not '+'.
    req->setPostValue("q", "a+b/c=d e&f?#%");
    // Non-ASCII names and values are escaped byte by byte from their UTF-8, while ~ - . _ stay as
    // they are.
    req->setPostValue("名字", "视频~-._");
    req->setPostValue("app", "first");
    req->setPostValue("app", "com.example.app"); // a field set twice keeps the later value
    ASSERT_TRUE(runAsync(req));
    ASSERT_FALSE(req->error());

    auto seen = lastRequest();
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.get_header_value("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
    // Fields appear in the order first set; "app" keeps its first place but carries the later
    // value.
    EXPECT_EQ(seen.body, "q=a%2Bb%2Fc%3Dd%20e%26f%3F%23%25"
                         "&%E5%90%8D%E5%AD%97=%E8%A7%86%E9%A2%91~-._"
                         "&app=com.example.app");
}

TEST_F(RequestTest, HeadersGoOutAndComeBackBeforeTheEnd) {
    auto req = HttpRequest::create(srv.url("/echo"));
    req->addRequestHeader("X-Custom", "one");
    req->addRequestHeader("x-custom", "two"); // same name in another case replaces it
    // The value contains CR LF; the request must not let it start a second header line, which the
    // check for X-Injected confirms.
    req->addRequestHeader("X-Note", "a\r\nX-Injected: 1");
    req->setUserInfo({{"requestKey", "detail.php"}});
    std::vector<std::string> events;
    std::optional<std::string> replyInHeaders;
    int statusInHeaders = 0;
    // Runs once the head arrives: the status and headers are readable here, before the body ends.
    req->onResponseHeaders = [&](HttpRequest& r, const platform::net::Headers& h) {
        events.push_back("headers");
        statusInHeaders = r.responseStatusCode();
        auto it = h.find("X-Reply");
        if (it != h.end()) replyInHeaders = it->second;
    };
    req->onFinished = [&](HttpRequest&) { events.push_back("finished"); };
    ASSERT_TRUE(runAsync(req));

    EXPECT_EQ(events, (std::vector<std::string>{"headers", "finished"}));
    EXPECT_EQ(statusInHeaders, 200);
    EXPECT_EQ(replyInHeaders, "yes");
    EXPECT_EQ(lastRequest().get_header_value("X-Custom"), "two");
    EXPECT_FALSE(lastRequest().has_header("X-Injected"));
    // Response headers are looked up without regard to case.
    EXPECT_EQ(req->responseHeader("x-reply"), "yes");
    EXPECT_EQ(req->responseString(), "hello");
    // Both the stated length and the bytes read equal the 5-byte body "hello".
    EXPECT_EQ(req->contentLength(), 5);
    EXPECT_EQ(req->totalBytesRead(), 5);
    EXPECT_EQ(req->userInfo()["requestKey"], "detail.php");
    EXPECT_TRUE(req->isFinished());
}

TEST_F(RequestTest, UserAgentIsTheProcessDefaultUnlessTheRequestSetsOne) {
    const std::string before = HttpRequest::defaultUserAgent();
    EXPECT_FALSE(before.empty());

    struct Case {
        std::string processDefault; // "" keeps the built-in one
        std::string own;            // "" sets none
        std::string expected;
    };
    // Cases in order: built-in default, a process default, then a request's own header over that
    // default.
    const Case cases[] = {
        {"", "", before},
        {"Mozilla/5.0 (test)", "", "Mozilla/5.0 (test)"},
        {"Mozilla/5.0 (test)", "AppleCoreMedia/1.0", "AppleCoreMedia/1.0"},
    };
    for (const auto& c : cases) {
        // Sets the process-wide default; "" restores the one read before the loop.
        HttpRequest::setDefaultUserAgent(c.processDefault.empty() ? before : c.processDefault);
        auto req = HttpRequest::create(srv.url("/echo"));
        if (!c.own.empty()) req->addRequestHeader("User-Agent", c.own);
        ASSERT_TRUE(runAsync(req));
        EXPECT_EQ(lastRequest().get_header_value("User-Agent"), c.expected) << c.own;
    }
    // Restores the built-in agent so later tests are not affected.
    HttpRequest::setDefaultUserAgent(before);
}

TEST_F(RequestTest, PersistentConnectionsAreOffByDefault) {
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(runAsync(HttpRequest::create(srv.url("/echo"))));
    std::lock_guard lock(mutex);
    ASSERT_EQ(ports.size(), 3u);
    // Each request reaching the server from a different client port shows it opened a new
    // connection instead of reusing one.
    EXPECT_NE(ports[0], ports[1]);
    EXPECT_NE(ports[1], ports[2]);
}

TEST(RequestGzip, InflatedWhenAllowedAndKeptAsSentForMedia) {
    // 4000 identical bytes compress far smaller, so packed and text cannot be mistaken for each
    // other.
    const std::string text(4000, 'x');
    const std::string packed = gzip(text);
    support::LocalServer srv;
    std::mutex mutex;
    std::string acceptEncoding;
    srv.server().Get("/z", [&](const httplib::Request& req, httplib::Response& res) {
        {
            std::lock_guard lock(mutex);
            acceptEncoding = req.get_header_value("Accept-Encoding");
        }
        // Sent compressed whatever was asked, as some servers do.
        res.set_header("Content-Encoding", "gzip");
        res.set_content(packed, "text/plain");
    });
    srv.start();

    // A default request offers gzip and hands back the inflated text.
    auto api = HttpRequest::create(srv.url("/z"));
    ASSERT_TRUE(runAsync(api));
    EXPECT_NE(acceptEncoding.find("gzip"), std::string::npos);
    EXPECT_EQ(api->responseData(), text);

    auto media = HttpRequest::create(srv.url("/z"));
    // With compression off, "identity" is asked for and the gzip bytes are kept as received, not
    // inflated.
    media->setAllowCompressedResponse(false);
    ASSERT_TRUE(runAsync(media));
    EXPECT_EQ(acceptEncoding, "identity");
    EXPECT_EQ(media->responseData(), packed);
}

TEST(RequestText, BodyIsReadByTheNamedCharsetElseLatin1) {
    struct Case {
        const char* contentType;
        std::string body;
        std::optional<std::string> text;
    };
    // Each case gives the Content-Type, the raw bytes, and the expected text; nullopt means
    // responseString() returns none.
    const std::vector<Case> cases = {
        {"text/html; charset=GBK", "\xD6\xD0\xCE\xC4", "中文"},
        {"text/html;charset=\"gb2312\"", "\xD6\xD0\xCE\xC4", "中文"},
        {"application/json; charset=UTF-8", "\xE8\xA7\x86\xE9\xA2\x91", "视频"},
        {"text/plain", "caf\xE9", "café"},                      // no charset: ISO-8859-1
        {"text/plain; charset=utf-8", "caf\xE9", std::nullopt}, // not UTF-8 at all: unreadable
        {"text/plain; charset=no-such-set", "abc", std::nullopt},
        {"text/plain", "", ""},
        // Other names of UTF-8 read valid text and refuse what lies beyond U+10FFFF.
        {"text/plain; charset=utf-8//", "\xE8\xA7\x86\xE9\xA2\x91", "视频"},
        {"text/plain; charset=UTF8/", "a\xF7\xBF\xBF\xBF", std::nullopt},
        {"text/plain; charset=utf-8//", "\xF4\x90\x80\x80", std::nullopt},
        {"text/plain; charset=ISO-10646/UTF8/", "\xF7\xBF\xBF\xBF", std::nullopt},
    };
    support::LocalServer srv;
    // One route per case index, each capturing its case by value, so each request gets exactly its
    // own bytes and Content-Type.
    for (size_t i = 0; i < cases.size(); ++i) {
        srv.server().Get("/t" + std::to_string(i),
                         [c = cases[i]](const httplib::Request&, httplib::Response& res) {
                             res.set_content(c.body, c.contentType);
                         });
    }
    srv.start();
    for (size_t i = 0; i < cases.size(); ++i) {
        auto req = HttpRequest::create(srv.url("/t" + std::to_string(i)));
        ASSERT_TRUE(runAsync(req));
        // A missing or unknown charset, or bytes invalid in the named one, decide whether text
        // comes back at all.
        EXPECT_EQ(req->responseString(), cases[i].text) << cases[i].contentType;
    }
}

TEST(RequestRedirect, FollowsHttpAndRefusesOtherSchemes) {
    support::LocalServer srv;
    auto& s = srv.server();
    s.Get("/final",
          [](const httplib::Request&, httplib::Response& res) { res.set_content("arrived", "text/plain"); });
    s.Get("/hop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/final", 302); });
    s.Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("file:///etc/passwd", 302);
    });
    s.Get("/to-ftp", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("ftp://127.0.0.1/x", 301);
    });
    srv.start();

    // The 302 is followed to /final, and finalUrl reports where the answer came from.
    auto ok = HttpRequest::create(srv.url("/hop"));
    ASSERT_TRUE(runAsync(ok));
    EXPECT_FALSE(ok->error());
    EXPECT_EQ(ok->responseStatusCode(), 200);
    EXPECT_EQ(ok->responseString(), "arrived");
    EXPECT_EQ(ok->finalUrl(), srv.url("/final"));

    // Left unfollowed, the redirect is the answer.
    auto held = HttpRequest::create(srv.url("/hop"));
    held->setFollowsRedirects(false);
    ASSERT_TRUE(runAsync(held));
    EXPECT_FALSE(held->error());
    EXPECT_EQ(held->responseStatusCode(), 302);
    EXPECT_EQ(held->responseHeader("Location"), "/final");
    // Without following, finalUrl stays the requested address.
    EXPECT_EQ(held->finalUrl(), srv.url("/hop"));

    // Redirects to file: and ftp: fail as BadUrl through onFailed, and no body is kept.
    for (const char* path : {"/to-file", "/to-ftp"}) {
        auto req = HttpRequest::create(srv.url(path));
        bool failed = false;
        req->onFailed = [&](HttpRequest&) { failed = true; };
        ASSERT_TRUE(runAsync(req));
        EXPECT_TRUE(failed) << path;
        ASSERT_TRUE(req->error()) << path;
        EXPECT_EQ(req->error()->kind, HttpError::BadUrl) << path;
        EXPECT_TRUE(req->responseData().empty()) << path;
    }
}

TEST_F(RequestTest, AddressesThatAreNotValidAreRefusedUnsent) {
    const std::string base = "http://127.0.0.1:" + std::to_string(srv.port());
    // Accepted: percent escapes, sub-delimiters and an upper-case scheme; refused: raw non-ASCII,
    // spaces, bad or unfinished escapes, quotes, '|', CR LF, and an empty host.
    const std::pair<std::string, bool> cases[] = {
        {base + "/echo?q=%E4%B8%AD&a=b+c", true},
        {base + "/echo?q=a,b;c=(d)!*'~&x=[1]@", true},
        {"HTTP://127.0.0.1:" + std::to_string(srv.port()) + "/echo", true},
        {base + "/echo?q=\xe4\xb8\xad", false},
        {base + "/echo?q=a b", false},
        {base + "/echo?q=%zz", false},
        {base + "/echo?q=50%", false},
        {base + "/echo?q=\"x\"", false},
        {base + "/echo?q=a|b", false},
        {base + "/echo\r\nX-Injected: 1", false},
        {"http:///echo", false},
    };
    for (const auto& [url, valid] : cases) {
        {
            std::lock_guard lock(mutex);
            // Cleared before each case so an empty path proves a refused address never reached the
            // server.
            last = {};
        }
        auto req = HttpRequest::create(url);
        ASSERT_TRUE(runAsync(req)) << url;
        if (valid) {
            EXPECT_FALSE(req->error()) << url;
            EXPECT_EQ(lastRequest().path, "/echo") << url;
        } else {
            ASSERT_TRUE(req->error()) << url;
            EXPECT_EQ(req->error()->kind, HttpError::BadUrl) << url;
            EXPECT_TRUE(lastRequest().path.empty()) << url << " reached the server";
        }
    }
}

TEST(RequestStart, AddressesThatCannotBeRequestedFail) {
    // Empty, file: and ftp: addresses are refused as BadUrl; port 1 is expected to have nothing
    // accepting, so connecting fails.
    const std::pair<std::string, HttpError::Kind> cases[] = {
        {"", HttpError::BadUrl},
        {"file:///etc/hostname", HttpError::BadUrl},
        {"ftp://127.0.0.1/", HttpError::BadUrl},
        {"http://127.0.0.1:1/", HttpError::ConnectionFailure},
    };
    for (const auto& [url, kind] : cases) {
        auto req = HttpRequest::create(url);
        bool failed = false;
        req->onFailed = [&](HttpRequest&) { failed = true; };
        ASSERT_TRUE(runAsync(req)) << url;
        EXPECT_TRUE(failed) << url;
        ASSERT_TRUE(req->error()) << url;
        EXPECT_EQ(req->error()->kind, kind) << url << ": " << req->error()->message;
    }
}

TEST(RequestCookies, KeptAcrossRequestsOfTheProcess) {
    support::LocalServer srv;
    std::mutex mutex;
    std::string cookieSeen;
    srv.server().Get("/login", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Set-Cookie", "session=abc123; Path=/");
        res.set_content("in", "text/plain");
    });
    srv.server().Get("/me", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex);
        cookieSeen = req.get_header_value("Cookie");
        res.set_content("me", "text/plain");
    });
    srv.start();

    // The cookie set by /login must be sent to /me by a later request of the process.
    ASSERT_TRUE(runAsync(HttpRequest::create(srv.url("/login"))));
    ASSERT_TRUE(runAsync(HttpRequest::create(srv.url("/me"))));
    EXPECT_NE(cookieSeen.find("session=abc123"), std::string::npos);

    cookieSeen.clear();
    auto sync = HttpRequest::create(srv.url("/me"));
    // startSynchronous returns after the request has run, so cookieSeen can be read right after
    // it.
    sync->startSynchronous(); // synchronous requests share the same store
    EXPECT_NE(cookieSeen.find("session=abc123"), std::string::npos);
}

TEST(RequestLimits, BodyInMemoryIsCapped) {
    support::LocalServer srv;
    srv.server().Get("/big", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(5000, 'b'), "application/octet-stream");
    });
    srv.start();

    auto fits = HttpRequest::create(srv.url("/big"));
    // The cap includes its limit: a 5000-byte body fits a 5000-byte cap, and 4999 gives TooLarge.
    fits->setMaxBodyBytes(5000);
    ASSERT_TRUE(runAsync(fits));
    EXPECT_FALSE(fits->error());
    EXPECT_EQ(fits->responseData().size(), 5000u);

    auto tooBig = HttpRequest::create(srv.url("/big"));
    tooBig->setMaxBodyBytes(4999);
    ASSERT_TRUE(runAsync(tooBig));
    ASSERT_TRUE(tooBig->error());
    EXPECT_EQ(tooBig->error()->kind, HttpError::TooLarge);
}

} // namespace
