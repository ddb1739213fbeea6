// The operator's episode pages in a real web view: the stream address appears the way each page
// promises, for the scripts that the program's stream-address finder evaluates.
#include "demo-operator/DemoOperator.h"
#include "demo-operator/Pages.h"
#include "platform/foundation/MainLoop.h"
#include "platform/web/WebView.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <chrono>
#include <memory>
#include <optional>

using platform::MainLoop;
using platform::web::WebView;

namespace {

// The finder's own script when a site has none.
constexpr const char* kFirstVideo = "var _TavexVideos=document.getElementsByTagName('video'); "
                                    "if(_TavexVideos.length > 0) {_TavexVideos[0].src;}";

struct Loaded : platform::web::WebViewDelegate {
    int finished = 0;
    void webViewDidFinishLoad(WebView&) override { ++finished; }
};

class OperatorPages : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(WebView::ensureToolkit()) << "the web view needs a display (xvfb-run)";
        ASSERT_TRUE(op.start());
        view = WebView::create();
        ASSERT_TRUE(view);
        view->setDelegate(&loaded);
    }
    void TearDown() override {
        if (view) view->setDelegate(nullptr);
    }

    std::string evaluate(const std::string& script) {
        // Shared with the answer, which may come after this wait has given up.
        auto result = std::make_shared<std::optional<std::string>>();
        view->evaluateJavaScript(script, [result](const std::string& v) { *result = v; });
        EXPECT_TRUE(MainLoop::runUntil([&] { return result->has_value(); }, 60));
        return result->value_or("");
    }

    void load(const std::string& url) {
        const int before = loaded.finished;
        view->loadUrl(url);
        ASSERT_TRUE(MainLoop::runUntil([&] { return loaded.finished > before; }, 60)) << url;
    }

    std::string video(const std::string& episodeId) {
        return op.backendBase() + "media/hls/ep/" + episodeId + "/720/index.m3u8";
    }

    support::TempDir dir{"demo-operator"};
    DemoOperator op{DemoOperator::Options::onFreePorts(dir.path())};
    Loaded loaded;
    std::unique_ptr<WebView> view;
};

TEST_F(OperatorPages, DelayedPageGivesItsVideoASourceLater) {
    // Three seconds: usually time enough to look before the source comes.
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_NO_FATAL_FAILURE(load(op.backendBase() + "pages/delayed/1001001.html?delay=3000"));
    const std::string early = evaluate(kFirstVideo);
    // The page's timer starts after it was asked for: an answer in by then was looked up before.
    if (std::chrono::steady_clock::now() - asked < std::chrono::milliseconds(3000)) EXPECT_EQ(early, "");
    std::string found;
    ASSERT_TRUE(MainLoop::runUntil(
        [&] {
            found = evaluate(kFirstVideo);
            return !found.empty();
        },
        15));
    EXPECT_EQ(found, video("1001001"));
    // The video element does not fetch the stream itself: the finder's check is the first to ask.
    EXPECT_TRUE(op.requestsTo("index.m3u8").empty());
}

TEST_F(OperatorPages, SitePageYieldsOnlyUnderTheSiteAgent) {
    nlohmann::json d = *op.catalogue().detail("1001", op.addresses());
    const std::string script = d["sitejs"]["yunbo"];
    const std::string agent = d["siteua"]["yunbo"];
    const std::string page = op.backendBase() + "pages/site/1001001.html";

    ASSERT_NO_FATAL_FAILURE(load(page));
    EXPECT_EQ(evaluate(script), "");

    view->setCustomUserAgent(agent);
    ASSERT_NO_FATAL_FAILURE(load(page));
    EXPECT_EQ(evaluate(script), video("1001001"));
    const auto asked = op.requestsTo("1001001.html");
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back().userAgent, agent);

    // The page as served to another agent (a client that fetches the HTML itself), shown without a
    // base address: it yields in the view that carries the site's agent, and only there.
    const std::string served = demo::sitePage("第1集", video("1001001"), false);
    ASSERT_EQ(served.find(video("1001001")), std::string::npos);
    view->loadHtml(served);
    ASSERT_TRUE(MainLoop::runUntil([&] { return !view->isLoading(); }, 10));
    EXPECT_EQ(evaluate(script), video("1001001"));
    view->setCustomUserAgent(std::nullopt);
    view->loadHtml(served);
    ASSERT_TRUE(MainLoop::runUntil([&] { return !view->isLoading(); }, 10));
    EXPECT_EQ(evaluate(script), "");
}

TEST_F(OperatorPages, FetchedPageYieldsOnlyWhenShownAsTextWithoutItsAddress) {
    const std::string page = op.backendBase() + "pages/fetched/2003001.html";
    ASSERT_NO_FATAL_FAILURE(load(page));
    MainLoop::runUntil([] { return false; }, 0.3);
    EXPECT_EQ(evaluate(kFirstVideo), "");

    view->loadHtml(demo::fetchedPage("第1集", video("2003001")));
    ASSERT_TRUE(MainLoop::runUntil([&] { return !view->isLoading(); }, 10));
    EXPECT_EQ(evaluate(kFirstVideo), video("2003001"));
}

TEST_F(OperatorPages, NeverPageNeverYields) {
    ASSERT_NO_FATAL_FAILURE(load(op.backendBase() + "pages/never/1001001.html"));
    MainLoop::runUntil([] { return false; }, 0.5);
    EXPECT_EQ(evaluate(kFirstVideo), "");
}

} // namespace
