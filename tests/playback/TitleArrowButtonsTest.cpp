// The "title ▾" buttons as their screens build and show them: the detail's site button, the
// download picker's definition button (opened from that detail) and the player's definition
// button. On each, the arrow stands right of the title, the gap apart, drawn in the title's colour
// so that it shows on the screen's own background.
#include "DetailWorld.h"
#include "PlayerFixture.h"

#include "app/MainStoryboard.h"
#include "core/PListHandle.h"
#include "demo-operator/DemoOperator.h"
#include "download/VideoDownloadViewController.h"
#include "platform/net/Reachability.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "playback/DetailViewController.h"

#include <cmath>
#include <cstdlib>

namespace {

using namespace platform::ui;
using platform::render::Renderer;

double distance(Color a, Color b) {
    return std::max({std::fabs(a.r - b.r), std::fabs(a.g - b.g), std::fabs(a.b - b.b)});
}

// Checks the button where its screen shows it: its title and arrow frames, then the pixels of the
// whole window drawn at twice the scale.
void expectTitleThenArrow(Button& b, Window& window, const char* keep) {
    window.layoutIfNeeded();
    ASSERT_FALSE(b.hidden());
    ASSERT_TRUE(b.window());
    const Rect title = b.titleLabel().frame(), arrow = b.imageView().frame();
    ASSERT_GT(title.width(), 0);
    ASSERT_GT(arrow.width(), 0);
    EXPECT_DOUBLE_EQ(arrow.minX() - title.maxX(), Button::kArrowGap);
    EXPECT_GE(title.minX(), 0);
    EXPECT_LE(arrow.maxX(), b.bounds().width() + 1e-9);
    EXPECT_NEAR(title.midY(), arrow.midY(), 1);

    if (const char* dir = std::getenv("TAVEX_KEEP_PNG"))
        Renderer::writePng(window, std::string(dir) + "/" + keep, 2);
    auto bmp = Renderer::snapshot(window, 2);
    // What lies behind the button: the middle of the gap between title and arrow.
    const Rect gap =
        b.convertRect(Rect(title.maxX(), arrow.minY(), Button::kArrowGap, arrow.height()), &window);
    const Color background = bmp->pixel(int(gap.midX() * 2), int(gap.midY() * 2));
    // The arrow's strongest pixel is the title's colour, and that colour stands out there.
    const Rect drawn = b.convertRect(arrow, &window);
    Color strongest = background;
    for (int y = int(drawn.minY() * 2); y < int(drawn.maxY() * 2); ++y)
        for (int x = int(drawn.minX() * 2); x < int(drawn.maxX() * 2); ++x)
            if (distance(bmp->pixel(x, y), background) > distance(strongest, background))
                strongest = bmp->pixel(x, y);
    EXPECT_LT(distance(strongest, b.currentTitleColor()), 0.05);
    EXPECT_GT(distance(strongest, background), 0.3);
}

// The detail of a series with several sites on the demo operator, then its download picker.
class DetailAndPickerButtons : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(op.start(&error)) << error;
        support::openDetailWorld(op, data.path(), *window, root);
    }
    void TearDown() override {
        window->setRootViewController(nullptr);
        platform::MainLoop::drain();
        platform::net::Reachability::shared().clearForcedStatus();
    }
    void settle(double seconds) {
        platform::MainLoop::drain();
        clock.advance(seconds);
        platform::MainLoop::drain();
        window->layoutIfNeeded();
    }

    support::TempDir opDir{"tavex-op"};
    support::TempDir data{"tavex-arrows"};
    DemoOperator op{DemoOperator::Options::onFreePorts(opDir.path())};
    support::ManualClock clock;
    std::shared_ptr<Window> window = View::make<Window>(Rect(0, 0, 320, 568));
    std::shared_ptr<BaseViewController> root;
};

TEST_F(DetailAndPickerButtons, SiteAndDefinitionButtonsShowTheirArrowAfterTheTitle) {
    auto detail = ViewController::make<DetailViewController>();
    detail->setVid("2001");
    root->navigationController()->pushViewController(detail, false);
    ASSERT_TRUE(platform::MainLoop::runUntil([&] { return detail->videoInfo() != nullptr; }, 10));
    settle(0.6);
    ASSERT_GE(detail->sites().size(), 2u); // a choice of sites: the button has its arrow
    {
        SCOPED_TRACE("detail site");
        expectTitleThenArrow(*detail->btn_source(), *window, "detail.png");
    }

    detail->btn_event_toDwonload();
    settle(1);
    auto* picker =
        dynamic_cast<VideoDownloadViewController*>(root->navigationController()->topViewController());
    ASSERT_TRUE(picker);
    ASSERT_EQ(picker->btn_definition()->currentTitle(), "高清"); // its first site offers definitions
    {
        SCOPED_TRACE("picker definition");
        expectTitleThenArrow(*picker->btn_definition(), *window, "picker.png");
    }
}

using PlayerButtons = playertest::PlayerTest;

TEST_F(PlayerButtons, DefinitionButtonShowsItsArrowAfterTheTitle) {
    using namespace playertest;
    auto e = episode("e2", 2);
    e->setPlay_urls(platform::Json{{"720", "http://127.0.0.1:9/720.m3u8"}, {"1080", "http://127.0.0.1:9/1080.m3u8"}});
    auto p = present({title("v2", "连续剧", "teleplay"), siteWithEpisodes(3), e, false, false, {}});
    settle(PlayerViewController::kPlayVideoDelay);
    ASSERT_FALSE(p->btn_definition()->hidden());
    SCOPED_TRACE("player definition");
    expectTitleThenArrow(*p->btn_definition(), *window, "player.png");
}

} // namespace
