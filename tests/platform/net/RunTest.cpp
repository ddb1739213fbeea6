// How requests run and report: synchronously on the main thread or another one, time-outs on
// silence, cancelling, and request queues.
#include "NetTestUtil.h"
#include "support/LocalServer.h"

#include <gtest/gtest.h>
#include <mutex>

using nettest::runAsync;
using nettest::waitFor;
using platform::MainLoop;
using platform::net::HttpError;
using platform::net::HttpRequest;
using platform::net::RequestQueue;

namespace {

// Fixture for every test below: one local server whose routes stall, trickle, echo or record,
// started in SetUp. Handlers run on server threads, so `release` is atomic and the /seq
// bookkeeping sits behind `mutex`.
class RunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto& s = srv.server();
        s.Get("/quick", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("quick body", "text/plain; charset=utf-8");
        });
        // Answers only once the test lets it.
        s.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
            nettest::stall(release);
            res.set_content("late", "text/plain");
        });
        // Sends a head and part of the body, then goes silent.
        s.Get("/stall-body", [this](const httplib::Request&, httplib::Response& res) {
            // Declares 100 bytes but sends only 10, so the client holds a head and a partial body
            // and then waits on a silent socket.
            res.set_content_provider(100, "text/plain",
                                     [this](size_t offset, size_t, httplib::DataSink& sink) {
                                         // The first call (offset 0) writes the 10 bytes; the next
                                         // call, at offset 10, is the one that stalls.
                                         if (offset == 0) return sink.write("0123456789", 10);
                                         nettest::stall(release);
                                         // Once released, returning false makes httplib abort the
                                         // response instead of sending the other 90 bytes.
                                         return false;
                                     });
        });
        // Slow but never silent for long: one byte every 0.3 s.
        s.Get("/trickle", [](const httplib::Request&, httplib::Response& res) {
            // Eight bytes, one per call, each after 300 ms: about 2.4 s in all, longer than the 1
            // s time-out used below, yet no gap is longer than 0.3 s.
            res.set_content_provider(8, "text/plain", [](size_t, size_t, httplib::DataSink& sink) {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                return sink.write("t", 1);
            });
        });
        // Records the order in which numbered requests reach the server and the most that overlap.
        // The 30 ms sleep keeps each one in flight long enough that any two sent together would
        // push maxInFlight above 1.
        s.Get(R"(/seq/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
            {
                std::lock_guard lock(mutex);
                ++inFlight;
                maxInFlight = std::max(maxInFlight, inFlight);
                // matches[1] is the digit group captured by the route's pattern, e.g. 3 for
                // /seq/3.
                order.push_back(std::stoi(req.matches[1]));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            {
                std::lock_guard lock(mutex);
                --inFlight;
            }
            // Echoes the number back as the body.
            res.set_content(req.matches[1], "text/plain");
        });
        s.Get("/large", [](const httplib::Request&, httplib::Response& res) {
            // 2 << 20 is 2,097,152 bytes, twice the 1 << 20 limit the head-probe test sets.
            res.set_content(std::string(2 << 20, 'L'), "video/mp4");
        });
        srv.start();
    }
    void TearDown() override {
        // Set before stopping so handlers still stalled on it can return and the server can shut
        // down.
        release = true;
        srv.stop();
    }

    support::LocalServer srv;
    std::atomic<bool> release{false};
    std::mutex mutex;
    // Written by server threads; read them only under `mutex` while requests may still run.
    int inFlight = 0, maxInFlight = 0;
    std::vector<int> order;
};

// A synchronous start on the main thread must have delivered every report, in order, by the time
// it returns. Port 1 on loopback is expected to refuse the connection, giving only "failed".
TEST_F(RunTest, SynchronousOnMainReportsInOrderBeforeReturning) {
    struct Case {
        std::string path;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"/quick", {"headers", "finished"}},
        {"http://127.0.0.1:1/", {"failed"}},
    };
    for (const auto& c : cases) {
        // Paths starting with '/' go to the local server; full URLs are used as they are.
        auto req = HttpRequest::create(c.path[0] == '/' ? srv.url(c.path) : c.path);
        std::vector<std::string> events;
        req->onResponseHeaders = [&](HttpRequest&, const platform::net::Headers&) {
            events.push_back("headers");
        };
        req->onFinished = [&](HttpRequest&) { events.push_back("finished"); };
        req->onFailed = [&](HttpRequest&) { events.push_back("failed"); };
        req->startSynchronous();
        EXPECT_EQ(events, c.events) << c.path;
        EXPECT_TRUE(req->isFinished());
    }
}

// Run on a worker, the request's result is readable as soon as startSynchronous returns, but
// onFinished has not run yet; it comes later, on the main thread.
TEST_F(RunTest, SynchronousOnAnotherThreadIsReadableAtOnceAndReportsLaterOnMain) {
    auto req = HttpRequest::create(srv.url("/quick"));
    bool finishedOnMain = false;
    int reports = 0;
    req->onFinished = [&](HttpRequest&) {
        ++reports;
        finishedOnMain = MainLoop::isMainThread();
    };
    std::optional<std::string> textOnWorker;
    bool errorOnWorker = true;
    int reportsWhenReturned = -1;
    std::thread worker([&] {
        req->startSynchronous();
        textOnWorker = req->responseString();
        errorOnWorker = req->error().has_value();
        reportsWhenReturned = reports;
    });
    worker.join(); // the main loop is not run meanwhile

    EXPECT_EQ(textOnWorker, "quick body");
    EXPECT_FALSE(errorOnWorker);
    EXPECT_EQ(reportsWhenReturned, 0);
    // waitFor gives the main thread its turn, which is where the pending report is delivered.
    ASSERT_TRUE(waitFor([&] { return reports > 0; }));
    EXPECT_TRUE(finishedOnMain);
}

// The size probe of a download: the head arrives on the main thread while the request still runs on
// its own thread, which stops it without reading the body.
TEST_F(RunTest, HeadReportOfASynchronousRequestElsewhereCanStopIt) {
    auto req = HttpRequest::create(srv.url("/large"));
    req->setMaxBodyBytes(1 << 20); // reading the whole body would fail as too large
    std::int64_t size = 0;
    req->onResponseHeaders = [&](HttpRequest& r, const platform::net::Headers& h) {
        EXPECT_TRUE(MainLoop::isMainThread());
        // h.at throws if the head lacks Content-Length, so the header is read only on a 200.
        if (r.responseStatusCode() == 200) size = std::stoll(h.at("Content-Length"));
        r.cancel();
    };
    std::atomic<bool> done{false};
    std::optional<HttpError> error;
    std::thread worker([&] {
        req->startSynchronous();
        error = req->error();
        done = true;
    });
    // Waiting with waitFor rather than only join lets the main thread deliver the head report, and
    // that report is what cancels the worker's request.
    ASSERT_TRUE(waitFor([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(size, 2 << 20);
    ASSERT_TRUE(error);
    // Cancelled rather than a size error: the request ended before reading the body ran into the 1
    // MiB limit.
    EXPECT_EQ(error->kind, HttpError::Cancelled);
}

// The 1 s time-out measures silence, not total time: /stall sends nothing and /stall-body stops
// after 10 bytes, while /trickle takes about 2.4 s but never pauses more than 0.3 s.
TEST_F(RunTest, SilenceEndsARequestButSlowDataDoesNot) {
    struct Case {
        std::string path;
        bool timesOut;
    };
    const Case cases[] = {{"/stall", true}, {"/stall-body", true}, {"/trickle", false}};
    for (const auto& c : cases) {
        auto req = HttpRequest::create(srv.url(c.path));
        req->setTimeOutSeconds(1);
        auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(runAsync(req, 6)) << c.path;
        double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (c.timesOut) {
            ASSERT_TRUE(req->error()) << c.path;
            EXPECT_EQ(req->error()->kind, HttpError::TimedOut) << c.path;
            // Under 4 s shows the time-out fired near its 1 s limit.
            EXPECT_LT(took, 4) << c.path;
        } else {
            // The streamed message is evaluated only when the expectation fails, that is when
            // error() holds a value.
            EXPECT_FALSE(req->error()) << c.path << ": " << req->error()->message;
            EXPECT_EQ(req->responseString(), "tttttttt");
        }
    }
}

TEST_F(RunTest, CancelReportsACancelledFailure) {
    auto req = HttpRequest::create(srv.url("/stall"));
    std::optional<HttpError::Kind> kind;
    req->onFailed = [&](HttpRequest& r) { kind = r.error()->kind; };
    req->startAsynchronous();
    // A condition that is never true makes this a plain 0.2 s pause, long enough for the request
    // to reach the stalling handler.
    waitFor([] { return false; }, 0.2);
    req->cancel();
    ASSERT_TRUE(waitFor([&] { return kind.has_value(); }, 2));
    EXPECT_EQ(kind, HttpError::Cancelled);
    EXPECT_TRUE(req->isCancelled());
}

// Covers two moments: /stall is cancelled mid-flight, and /quick is cancelled after it ended but
// before its end report was delivered.
TEST_F(RunTest, NothingArrivesAfterClearDelegatesAndCancel) {
    // While the request runs, and when its end report is already on the main queue.
    for (const char* path : {"/stall", "/quick"}) {
        auto req = HttpRequest::create(srv.url(path));
        int reports = 0;
        req->onResponseHeaders = [&](HttpRequest&, const platform::net::Headers&) { ++reports; };
        req->onFinished = [&](HttpRequest&) { ++reports; };
        req->onFailed = [&](HttpRequest&) { ++reports; };
        req->onProgress = [&](HttpRequest&, std::int64_t, std::int64_t) { ++reports; };
        req->startAsynchronous();
        if (std::string(path) == "/quick") {
            // Plain sleeping, not waitFor, so the end report stays queued and undelivered when the
            // delegates are cleared.
            while (!req->isFinished())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        } else {
            waitFor([] { return false; }, 0.2);
        }
        req->clearDelegatesAndCancel();
        waitFor([&] { return req->isFinished(); }, 2);
        // Extra pause so any report that slipped through would have arrived before counting.
        waitFor([] { return false; }, 0.2);
        EXPECT_EQ(reports, 0) << path;
        EXPECT_FALSE(req->onFinished);
    }
}

// The default queue is one wide: requests run one at a time in the order added, and a request
// started outside the queue takes no place in it.
TEST_F(RunTest, QueueOfWidthOneRunsInOrderOneAtATime) {
    RequestQueue queue;
    auto alreadyRunning = HttpRequest::create(srv.url("/stall"));
    alreadyRunning->startAsynchronous();
    queue.addRequest(alreadyRunning); // would hold the queue's only place forever
    std::vector<int> finished;
    for (int i = 0; i < 4; ++i) {
        auto req = HttpRequest::create(srv.url("/seq/" + std::to_string(i)));
        req->onFinished = [&finished, i](HttpRequest&) { finished.push_back(i); };
        queue.addRequest(req);
    }
    // Four, not five: the request that was already running is not counted.
    EXPECT_EQ(queue.requestCount(), 4);
    ASSERT_TRUE(waitFor([&] { return finished.size() == 4; }));
    EXPECT_EQ(finished, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(maxInFlight, 1);
    // The count falls to zero once every queued request has ended.
    EXPECT_EQ(queue.requestCount(), 0);
}

// The next request starts as soon as the one before it has ended, also while the main thread is
// busy; the end reports follow on the main thread, in order.
TEST_F(RunTest, QueueHandsOnWithoutWaitingForTheMainThread) {
    // served() reads `order` under the mutex because server threads append to it.
    RequestQueue queue;
    std::vector<int> finished;
    for (int i = 0; i < 3; ++i) {
        auto req = HttpRequest::create(srv.url("/seq/" + std::to_string(i)));
        req->onFinished = [&finished, i](HttpRequest&) { finished.push_back(i); };
        queue.addRequest(req);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    auto served = [&] {
        std::lock_guard lock(mutex);
        return order.size();
    };
    // Busy-waiting keeps the main thread from running its loop; all three still reach the server,
    // and no end report has been delivered yet.
    while (served() < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(served(), 3u);
    EXPECT_TRUE(finished.empty());
    ASSERT_TRUE(waitFor([&] { return finished.size() == 3; }));
    EXPECT_EQ(finished, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(maxInFlight, 1);
}

// /stall holds the queue's only place while the two /quick requests wait. cancelAllRequests must
// silence both kinds, empty the count, and leave the queue usable.
TEST_F(RunTest, QueueCancelAllSilencesRunningAndWaitingRequests) {
    int reports = 0;
    {
        RequestQueue queue;
        for (const char* path : {"/stall", "/quick", "/quick"}) {
            auto req = HttpRequest::create(srv.url(path));
            req->onFinished = [&](HttpRequest&) { ++reports; };
            req->onFailed = [&](HttpRequest&) { ++reports; };
            queue.addRequest(req);
        }
        waitFor([] { return false; }, 0.2);
        queue.cancelAllRequests();
        EXPECT_EQ(queue.requestCount(), 0);

        // The queue goes on working for requests added later.
        auto later = HttpRequest::create(srv.url("/quick"));
        queue.addRequest(later);
        ASSERT_TRUE(waitFor([&] { return later->isFinished(); }));
    }
    // Pause after the queue is gone, so late reports would be counted.
    waitFor([] { return false; }, 0.3);
    EXPECT_EQ(reports, 0);
}

// A source is asked for a request only when the queue has a place: with width one, each request is
// made once every earlier one has finished. It is not asked again once it answered nothing, nor
// after the queue was cancelled.
TEST_F(RunTest, QueueMakesRequestsFromItsSourceOnlyAsPlacesComeFree) {
    RequestQueue queue;
    std::vector<std::shared_ptr<HttpRequest>> made;
    bool madeEarly = false;
    int asked = 0;
    std::vector<int> finished;
    queue.setRequestSource([&]() -> std::shared_ptr<HttpRequest> {
        ++asked;
        for (const auto& earlier : made)
            madeEarly = madeEarly || !earlier->isFinished();
        // The fifth call answers nothing, so the queue stops asking: four requests made and five
        // asks.
        if (made.size() == 4) return nullptr;
        const int i = static_cast<int>(made.size());
        auto req = HttpRequest::create(srv.url("/seq/" + std::to_string(i)));
        req->onFinished = [&finished, i](HttpRequest&) { finished.push_back(i); };
        made.push_back(req);
        return req;
    });
    ASSERT_TRUE(waitFor([&] { return finished.size() == 4; }));
    // Short pause so any extra ask would show in `asked`.
    waitFor([] { return false; }, 0.1);
    EXPECT_EQ(finished, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(maxInFlight, 1);
    EXPECT_FALSE(madeEarly);
    EXPECT_EQ(asked, 5);

    int stalledAsked = 0, reports = 0;
    // The queue asks this new source at once and gets a stalling request; after the cancel it must
    // not ask again or report.
    queue.setRequestSource([&] {
        ++stalledAsked;
        auto req = HttpRequest::create(srv.url("/stall"));
        req->onFinished = [&](HttpRequest&) { ++reports; };
        req->onFailed = [&](HttpRequest&) { ++reports; };
        return req;
    });
    queue.cancelAllRequests();
    // Lets the stalled handler return once the queue has cancelled its request.
    release = true;
    waitFor([] { return false; }, 0.3);
    EXPECT_EQ(stalledAsked, 1);
    EXPECT_EQ(reports, 0);
}

TEST_F(RunTest, QueueWidthCanGrow) {
    // The width grows from one to three before requests are added, so six 30 ms requests overlap,
    // but never more than three at once.
    RequestQueue queue(1);
    queue.setMaxConcurrent(3);
    int done = 0;
    for (int i = 0; i < 6; ++i) {
        auto req = HttpRequest::create(srv.url("/seq/" + std::to_string(i)));
        req->onFinished = [&done](HttpRequest&) { ++done; };
        queue.addRequest(req);
    }
    ASSERT_TRUE(waitFor([&] { return done == 6; }));
    EXPECT_GT(maxInFlight, 1);
    EXPECT_LE(maxInFlight, 3);
}

} // namespace
