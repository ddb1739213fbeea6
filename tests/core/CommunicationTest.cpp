/*
 * Checks Communication, the client that sends GET and POST requests with identifying query fields,
 * deciphers enveloped replies and reports outcomes to a RequestDelegate on the main loop. A local
 * HTTP server serves bodies looked up by the last path segment, records what each request carried
 * under a mutex, answers POSTs and has a deliberately slow path. Each test starts a client, turns
 * the main loop until the recording delegate has heard enough outcomes, then compares the held
 * ApiResponse and the recorded request with what was expected. Cases cover escaping, a table of
 * reply outcomes, raw fetches, transport failures, the cipher size limit, cancellation,
 * synchronous calls and addresses built from AppState bases.
 */
#include "core/Communication.h"
#include "core/AppState.h"
#include "core/NSString_DES.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/MainLoop.h"
#include "platform/foundation/Settings.h"
#include "support/LocalServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

using json = platform::Json;

namespace {

// One delegate call: its kind, the response handed over (null on failures), and the client's
// request key at the moment of the call.
struct Report {
    enum Kind { Succeeded, Failed, Headers } kind;
    std::shared_ptr<ApiResponse> response;
    std::optional<std::string> clientKey;
};

// ops is returned from implementedOperations. Recorder(0) therefore claims no callbacks, which
// lets a test check that such a delegate is never called.
class Recorder : public RequestDelegate {
  public:
    explicit Recorder(unsigned ops = AllOperations) : ops_(ops) {}
    unsigned implementedOperations() const override { return ops_; }
    void apiRequestDidSucceed(std::shared_ptr<ApiResponse> r, Communication& c) override {
        reports.push_back({Report::Succeeded, std::move(r), c.requestKey()});
    }
    void apiRequestDidFailed(std::shared_ptr<ApiResponse> r, Communication& c) override {
        reports.push_back({Report::Failed, std::move(r), c.requestKey()});
    }
    // The headers are kept, and a Headers report is added, so a test can check that the header
    // callback came before the outcome.
    void apiRequestdidReceiveResponseHeaders(Communication& c, const platform::net::Headers& h) override {
        headers = h;
        reports.push_back({Report::Headers, nullptr, c.requestKey()});
    }
    // Counts only successes and failures, so a header callback alone never ends a wait.
    size_t outcomes() const {
        size_t n = 0;
        for (const auto& r : reports)
            n += r.kind != Report::Headers;
        return n;
    }
    std::vector<Report> reports;
    platform::net::Headers headers;

  private:
    unsigned ops_;
};

// Enciphers with the app's envelope key, the same form as the replies the client deciphers.
std::string envelope(const std::string& jsonText) {
    return *NSString_DES::encryptUseDESWithkey(jsonText, platform::Settings::envelopeKey());
}

class CommunicationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The regex captures the last path segment as the key into bodies; a missing key answers
        // an empty body. The status comes from statusCode, so a test can answer with an error
        // code.
        server.server().Get(R"(/body/(\w+))", [this](const httplib::Request& req, httplib::Response& res) {
            // Handlers run on server threads; the lock keeps their writes to the recorded fields
            // from overlapping.
            std::lock_guard lock(mutex);
            lastTarget = req.target;
            lastParams = req.params;
            lastHeaders = req.headers;
            auto it = bodies.find(req.matches[1]);
            res.status = statusCode;
            res.set_content(it == bodies.end() ? "" : it->second, "text/plain; charset=utf-8");
        });
        server.server().Post("/post", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex);
            lastParams = req.params;
            lastHeaders = req.headers;
            // Every POST is answered with a success envelope.
            res.set_content(envelope(R"({"status":200,"data":"saved"})"), "text/plain");
        });
        // The 300 ms delay keeps a request in flight long enough to be cancelled or destroyed.
        server.server().Get("/slow", [](const httplib::Request&, httplib::Response& res) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            res.set_content(envelope(R"({"status":200})"), "text/plain");
        });
        server.start();
    }

    // Waits on the main loop until the delegate has heard `n` outcomes.
    bool waitFor(const Recorder& r, size_t n, double seconds = 5) {
        // Delegate calls arrive through the main loop, so the loop must turn while waiting.
        // Returns false if the time runs out.
        return platform::MainLoop::runUntil([&] { return r.outcomes() >= n; }, seconds);
    }

    support::LocalServer server;
    std::mutex mutex;
    std::map<std::string, std::string> bodies;
    int statusCode = 200;
    std::string lastTarget;
    httplib::Params lastParams;
    httplib::Headers lastHeaders;
};

TEST_F(CommunicationTest, GetCarriesIdentificationQueryAndParameters) {
    auto& device = platform::Device::current();
    // The pad idiom sends devicetype=1; the phone idiom below sends 0.
    device.setIdiom(platform::Idiom::Pad);
    bodies["detail"] = envelope(R"({"status":200,"data":{}})");
    auto recorder = std::make_shared<Recorder>();
    auto comm = Communication::init(recorder);

    comm->startRequestGet(server.url("/body/detail"), "detail.php", json{{"id", 12}, {"mp", "1"}});
    ASSERT_TRUE(waitFor(*recorder, 1));
    // The query starts with version, app, device id and device type in that order, and the
    // caller's parameters follow, so only the prefix is compared.
    const std::string prefix = server.url("/body/detail") + "?v=" + device.shortVersion() +
                               "&app=" + device.bundleIdentifier() +
                               "&deviceid=" + device.identifierForVendor() + "&devicetype=1";
    EXPECT_EQ(comm->urlStr().substr(0, prefix.size()), prefix);
    EXPECT_EQ(lastParams.find("id")->second, "12");
    EXPECT_EQ(lastParams.find("mp")->second, "1");
    EXPECT_EQ(lastParams.find("devicetype")->second, "1");
    EXPECT_EQ(lastTarget.find("/body/detail?v="), 0u);

    // An address with a query of its own continues it with "&v=".
    device.setIdiom(platform::Idiom::Phone);
    // The second request passes no key and no parameters.
    comm->startRequestGet(server.url("/body/detail?x=1"), std::nullopt, std::nullopt);
    ASSERT_TRUE(waitFor(*recorder, 2));
    EXPECT_EQ(lastTarget.find("/body/detail?x=1&v="), 0u);
    EXPECT_EQ(lastParams.find("devicetype")->second, "0");
    EXPECT_EQ(comm->requestKey(), "detail.php"); // a request without a key leaves it
}

TEST_F(CommunicationTest, QueryValuesAreEscapedSoNoneAddsAParameter) {
    bodies["detail"] = envelope(R"({"status":200,"data":{}})");
    auto recorder = std::make_shared<Recorder>();
    auto comm = Communication::init(recorder);

    // The value contains every separator a query can hold. The server must still see exactly one
    // id with the whole value and exactly one mp.
    const std::string hostile = "12&mp=0#x y/+?%=é~";
    comm->startRequestGet(server.url("/body/detail"), "detail.php", json{{"id", hostile}, {"mp", "1"}});
    ASSERT_TRUE(waitFor(*recorder, 1));
    EXPECT_EQ(lastParams.count("id"), 1u);
    EXPECT_EQ(lastParams.find("id")->second, hostile);
    ASSERT_EQ(lastParams.count("mp"), 1u);
    EXPECT_EQ(lastParams.find("mp")->second, "1");
    // Reserved characters and the UTF-8 bytes of é are percent-encoded, while ~ is left as is. The
    // surrounding ampersands show the value stayed one parameter.
    EXPECT_NE(comm->urlStr().find("&id=12%26mp%3D0%23x%20y%2F%2B%3F%25%3D%C3%A9~&"), std::string::npos);
}

TEST_F(CommunicationTest, OutcomeTable) {
    enum Expect { Success, Failure };
    enum Held { NoEnvelope, EmptyEnvelope, Filled };
    // held records whether the client keeps no envelope, an empty one or a filled one after the
    // reply. keyInEnvelope records whether that envelope carries the request key.
    struct Case {
        const char* name;
        std::string body;
        bool needDecrypt;
        bool webFetch;
        int httpStatus;
        Expect outcome;
        Held held;
        bool keyInEnvelope;
    };
    // Enciphered with another key, so deciphering with the envelope key cannot recover it.
    const std::string wrongKey = *NSString_DES::encryptUseDESWithkey(R"({"status":200})", "otherkey");
    // Nested far past what any reply needs: not JSON, and no crash on the way.
    const std::string deep =
        R"({"status":200,"data":)" + std::string(300000, '[') + std::string(300000, ']') + "}";
    // A status of 200, as a number or as digits, succeeds. Another status, or none, fails but
    // keeps the data. A non-object, an empty body or text that is not Base64 fails with an empty
    // envelope. HTTP 500 still succeeds, because only the envelope's status is read. With
    // deciphering off, plain JSON is parsed directly. In web-fetch mode any body is kept as a
    // string.
    const Case cases[] = {
        {"ok", envelope(R"({"status":200,"data":{"a":1}})"), true, false, 200, Success, Filled, true},
        {"digits", envelope(R"({"status":"200","data":[1]})"), true, false, 200, Success, Filled, true},
        {"other", envelope(R"({"status":404,"data":"gone"})"), true, false, 200, Failure, Filled, true},
        {"nostatus", envelope(R"({"data":"x"})"), true, false, 200, Failure, Filled, true},
        {"array", envelope(R"([{"status":200}])"), true, false, 200, Failure, EmptyEnvelope, true},
        {"empty", "", true, false, 200, Failure, EmptyEnvelope, false},
        {"notbase", "<html>oops</html>", true, false, 200, Failure, EmptyEnvelope, true},
        {"wrongkey", wrongKey, true, false, 200, Success, NoEnvelope, false},
        {"errorpage", envelope(R"({"status":200,"data":"e"})"), true, false, 500, Success, Filled, true},
        {"plain", R"({"status":200,"data":"p"})", false, false, 200, Success, Filled, true},
        {"deep", deep, false, false, 200, Failure, EmptyEnvelope, true},
        {"raw", "<html>not json</html>", false, true, 200, Success, Filled, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The lock is needed because the server threads read bodies and statusCode.
            std::lock_guard lock(mutex);
            bodies[c.name] = c.body;
            statusCode = c.httpStatus;
        }
        auto recorder = std::make_shared<Recorder>();
        auto comm = Communication::init(recorder);
        comm->setNeedDecrypt(c.needDecrypt);
        comm->setWebFetch(c.webFetch);
        comm->startRequestGet(server.url(std::string("/body/") + c.name), std::string("key-") + c.name,
                              std::nullopt);
        ASSERT_TRUE(waitFor(*recorder, 1));
        // Waiting for at least one outcome is not enough; exactly one must have arrived.
        ASSERT_EQ(recorder->outcomes(), 1u);
        const Report& r = recorder->reports.back();
        EXPECT_EQ(r.kind, c.outcome == Success ? Report::Succeeded : Report::Failed);
        const auto& held = comm->apiRes();
        if (c.held == NoEnvelope) {
            EXPECT_EQ(held, nullptr);
            EXPECT_EQ(r.response, nullptr);
            // With no envelope held, there is nothing more to compare.
            continue;
        }
        ASSERT_NE(held, nullptr);
        // Failures hand the delegate nothing; successes hand it the envelope held.
        EXPECT_EQ(r.response, c.outcome == Success ? held : nullptr);
        EXPECT_EQ(held->requestKey(),
                  c.keyInEnvelope ? std::optional<std::string>(std::string("key-") + c.name) : std::nullopt);
        if (c.held == EmptyEnvelope) {
            EXPECT_EQ(held->status(), 0u);
            EXPECT_EQ(held->data(), std::nullopt);
        } else {
            EXPECT_TRUE(held->data().has_value());
        }
    }
    statusCode = 200;
}

TEST_F(CommunicationTest, RawModeFetchesTheAddressUnchangedWithItsHeaders) {
    bodies["page"] = "<html>页面</html>";
    auto recorder = std::make_shared<Recorder>();
    // create followed by setRequestDelegate is the same as init with a delegate.
    auto comm = Communication::create();
    comm->setRequestDelegate(recorder);
    comm->setWebFetch(true);
    comm->startRequestGet(server.url("/body/page?a=b"), "htmlContent", json{{"ignored", 1}});
    ASSERT_TRUE(waitFor(*recorder, 1));
    // The target arrives exactly as given: no identification query is added and the parameters are
    // ignored.
    EXPECT_EQ(lastTarget, "/body/page?a=b");
    EXPECT_EQ(lastHeaders.find("User-Agent")->second,
              "AppleCoreMedia/1.0.0.11A501 (iPhone; U; CPU OS 7_0_2 like Mac OS X; zh_cn)");
    EXPECT_EQ(lastHeaders.find("Accept")->second, "*/*");
    ASSERT_GE(recorder->reports.size(), 2u);
    // The header callback comes first and the success last.
    EXPECT_EQ(recorder->reports.front().kind, Report::Headers);
    EXPECT_EQ(recorder->reports.back().kind, Report::Succeeded);
    EXPECT_EQ(comm->apiRes()->data(), json("<html>页面</html>"));
    EXPECT_EQ(comm->apiRes()->requestKey(), "htmlContent");
}

TEST_F(CommunicationTest, TransportFailureKeepsTheEarlierEnvelope) {
    bodies["ok"] = envelope(R"({"status":200,"data":"first"})");
    auto recorder = std::make_shared<Recorder>();
    auto comm = Communication::init(recorder);
    comm->startRequestGet(server.url("/body/ok"), "detail.php", std::nullopt);
    ASSERT_TRUE(waitFor(*recorder, 1));
    auto first = comm->apiRes();

    std::string deadUrl;
    {
        // The server is started and then destroyed within the scope, so its address refuses
        // connections, which gives a transport failure.
        support::LocalServer gone;
        gone.start();
        deadUrl = gone.url("/body/ok");
    }
    comm->startRequestGet(deadUrl, "detail.php", std::nullopt);
    ASSERT_TRUE(waitFor(*recorder, 2));
    EXPECT_EQ(recorder->reports.back().kind, Report::Failed);
    EXPECT_EQ(recorder->reports.back().response, nullptr);
    // A transport failure reports no response and leaves the earlier envelope in place.
    EXPECT_EQ(comm->apiRes(), first);
}

// An enciphered reply is read only as far as the cipher can take it; past that the request fails
// as a transport failure. Plain replies are not held to it.
TEST_F(CommunicationTest, EncipheredReplyLongerThanTheCipherAreaFails) {
    // 204799 bytes of plaintext is the most the cipher takes, giving 204800 bytes of ciphertext
    // and 273068 Base64 characters. The 24 subtracted is the length of the JSON around the run of
    // x.
    const std::string fits = *NSString_DES::encryptUseDESWithkey(R"({"status":200,"data":")" +
                                                                     std::string(204799 - 24, 'x') + R"("})",
                                                                 platform::Settings::envelopeKey());
    ASSERT_EQ(fits.size(), 273068u);
    bodies["fits"] = fits;
    // 300000 A characters are valid Base64 for 225000 bytes, above the 204800-byte area.
    bodies["over"] = std::string(300000, 'A'); // valid Base64 of too much ciphertext
    bodies["plain"] = R"({"status":200,"data":")" + std::string(300000, 'y') + R"("})";
    auto recorder = std::make_shared<Recorder>();
    auto comm = Communication::init(recorder);
    comm->startRequestGet(server.url("/body/fits"), "fits", std::nullopt);
    ASSERT_TRUE(waitFor(*recorder, 1));
    EXPECT_EQ(recorder->reports.back().kind, Report::Succeeded);
    auto held = comm->apiRes();

    comm->startRequestGet(server.url("/body/over"), "over", std::nullopt);
    ASSERT_TRUE(waitFor(*recorder, 2));
    EXPECT_EQ(recorder->reports.back().kind, Report::Failed);
    EXPECT_EQ(comm->apiRes(), held);
    // The size limit surfaces as a TooLarge transport error, and the earlier envelope stays held.
    EXPECT_EQ(comm->getRequest()->error()->kind, platform::net::HttpError::TooLarge);

    // With deciphering off, a reply longer than the cipher area still succeeds.
    comm->setNeedDecrypt(false);
    comm->startRequestGet(server.url("/body/plain"), "plain", std::nullopt);
    ASSERT_TRUE(waitFor(*recorder, 3));
    EXPECT_EQ(recorder->reports.back().kind, Report::Succeeded);
}

// The app field is added to the form. Values with plus, slash, equals, spaces and an ampersand
// arrive intact, and the key set beforehand is replaced by the POST's own key.
TEST_F(CommunicationTest, PostSendsFormFieldsAndItsRequestKey) {
    auto recorder = std::make_shared<Recorder>();
    auto comm = Communication::init(recorder);
    comm->setRequestKey("detail.php");
    comm->startRequestPost(server.url("/post"), "add_fav_pelodrin.php",
                           json{{"dt", "a+b/c=="}, {"vid", 77}, {"name", "名字 & more"}});
    ASSERT_TRUE(waitFor(*recorder, 1));
    EXPECT_EQ(lastParams.find("app")->second, platform::Device::current().bundleIdentifier());
    EXPECT_EQ(lastParams.find("dt")->second, "a+b/c==");
    EXPECT_EQ(lastParams.find("vid")->second, "77");
    EXPECT_EQ(lastParams.find("name")->second, "名字 & more");
    EXPECT_EQ(comm->requestKey(), "add_fav_pelodrin.php");
    EXPECT_EQ(comm->apiRes()->requestKey(), "add_fav_pelodrin.php");
    EXPECT_EQ(recorder->reports.back().kind, Report::Succeeded);
}

TEST_F(CommunicationTest, CancelAndDestroyReportNothing) {
    auto recorder = std::make_shared<Recorder>();
    auto comm = Communication::init(recorder);
    comm->startRequestGet(server.url("/slow"), "a", std::nullopt);
    comm->startRequestPost(server.url("/post"), "b", std::nullopt);
    // Cancelling drops both requests still in flight. Resetting the second client destroys it with
    // its own request pending.
    comm->cancelRequest();
    auto other = Communication::init(recorder);
    other->startRequestGet(server.url("/slow"), "c", std::nullopt);
    other.reset(); // a client that is gone hears nothing of its requests
    // A full second on the loop must pass with no report at all.
    EXPECT_FALSE(platform::MainLoop::runUntil([&] { return !recorder->reports.empty(); }, 1.0));
}

TEST_F(CommunicationTest, SynchronousGetHasReportedWhenItReturns) {
    bodies["sync"] = envelope(R"({"status":200,"data":"now"})");
    auto recorder = std::make_shared<Recorder>();
    auto comm = Communication::init(recorder);
    // In synchronous mode the delegate has already been called when startRequestGet returns,
    // without the loop turning.
    comm->setIsSync(true);
    comm->startRequestGet(server.url("/body/sync"), std::nullopt, std::nullopt);
    ASSERT_EQ(recorder->outcomes(), 1u);
    EXPECT_EQ(comm->apiRes()->data(), json("now"));
}

// A synchronous GET on a queue of its own (the splash feed's way): the call returns with the body
// readable while the main thread is busy elsewhere, and the outcome reaches the delegate later on
// the main thread.
TEST_F(CommunicationTest, SynchronousGetOnAnotherThreadDoesNotWaitForTheMainThread) {
    bodies["feed"] = R"({"status":200,"data":[1]})";
    auto recorder = std::make_shared<Recorder>();
    auto comm = Communication::create();
    comm->setRequestDelegate(recorder);
    comm->setIsSync(true);
    std::promise<std::optional<std::string>> body;
    auto returned = body.get_future();
    // The synchronous call runs on its own thread while the main thread blocks on the future, so
    // the call must return without the main loop.
    std::thread feed([&] {
        comm->startRequestGet(server.url("/body/feed"), std::nullopt, std::nullopt);
        body.set_value(comm->getRequest()->responseString());
    });
    // The main thread does not turn its loop while it waits.
    const bool inTime = returned.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    // If the call timed out, turning the loop lets the thread finish, so the join cannot hang.
    if (!inTime) platform::MainLoop::runUntil([&] { return false; }, 1);
    feed.join();
    ASSERT_TRUE(inTime);
    EXPECT_EQ(returned.get(), R"({"status":200,"data":[1]})");
    // The outcome is not delivered yet, because delivery waits for the main loop to turn.
    EXPECT_TRUE(recorder->reports.empty());
    ASSERT_TRUE(waitFor(*recorder, 1));
    EXPECT_EQ(recorder->reports.back().kind, Report::Succeeded);
}

TEST_F(CommunicationTest, TwoGetsBothReportAndSilentDelegateIsSkipped) {
    bodies["one"] = envelope(R"({"status":200,"data":1})");
    auto recorder = std::make_shared<Recorder>();
    auto comm = Communication::init(recorder);
    comm->startRequestGet(server.url("/body/one"), "first", std::nullopt);
    comm->startRequestGet(server.url("/body/one"), "second", std::nullopt);
    ASSERT_TRUE(waitFor(*recorder, 2));
    // The client's key is the last one set, while each response carries the key of its own
    // request.
    EXPECT_EQ(comm->requestKey(), "second");
    std::set<std::string> keys;
    for (const auto& r : recorder->reports)
        keys.insert(*r.response->requestKey());
    EXPECT_EQ(keys, (std::set<std::string>{"first", "second"}));

    // A delegate claiming no operations is skipped: the request still completes and an envelope is
    // held, but no callback runs.
    auto silent = std::make_shared<Recorder>(0);
    auto quiet = Communication::init(silent);
    quiet->startRequestGet(server.url("/body/one"), "x", std::nullopt);
    ASSERT_TRUE(platform::MainLoop::runUntil([&] { return quiet->apiRes() != nullptr; }, 5));
    EXPECT_TRUE(silent->reports.empty());
}

TEST(CommunicationBuildUrl, JoinsTheBaseOfTheKind) {
    AppState::shared().setFrontend_base("http://front.example/");
    AppState::shared().setBackend_base("http://back.example:8888/");
    // Kind 0 joins the front base and kind 1 the back base; any other kind gives no address.
    EXPECT_EQ(Communication::buildUrl("detail.php", 0), "http://front.example/detail.php");
    EXPECT_EQ(Communication::buildUrl("movieview.php", 1), "http://back.example:8888/movieview.php");
    EXPECT_EQ(Communication::buildUrl("x.php", 2), std::nullopt);
    AppState::shared().setFrontend_base("http://changed/");
    // The base is read at each call, so a change takes effect at once.
    EXPECT_EQ(Communication::buildUrl("detail.php", 0), "http://changed/detail.php");
}

} // namespace
