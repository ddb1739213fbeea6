// The player's set-up: the episode list, the title line, the next button and the control layout.
#include "PlayerFixture.h"

#include "core/AppState.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"

using namespace platform::ui;
using namespace playertest;

namespace {

// An empty subclass, so these tests get their own suite name while using the shared player
// fixture.
class PlayerScreenTest : public PlayerTest {};

// A film: there is no other episode to choose or go to next, and the title joins the title's name
// and the episode's title with a hyphen. Presenting also puts the app state into player mode, with
// its player being this screen's presence.
TEST_F(PlayerScreenTest, FilmHasNoEpisodeListAndAHyphenatedTitle) {
    auto p = present({title("v1", "大片", "movie"),
                      std::make_shared<SiteInfo>(),
                      episode("f1", 1, "正片"),
                      false,
                      false,
                      {}});
    EXPECT_FALSE(p->canChooseOther());
    EXPECT_TRUE(p->btn_submoviews()->hidden());
    EXPECT_EQ(p->view_submovies(), nullptr);
    EXPECT_FALSE(p->btn_next()->isEnabled());
    EXPECT_EQ(p->lb_title()->text(), "大片-正片");
    EXPECT_TRUE(AppState::shared().inPlayer());
    ASSERT_NE(p->presence(), nullptr);
    EXPECT_EQ(AppState::shared().player(), p->presence());
}

// The episode is placed by its id in the list of five, whose numbers come out as 1 to 5. Next is
// enabled only when the episode is found and is not the last: e3 gives index 2 and next on, e5
// gives index 4 and next off, and zz is not found, so it falls back to index 0 with next off. The
// title is built from the number 3 passed to episode(), whatever the id.
TEST_F(PlayerScreenTest, SeriesPlacesTheEpisodeInItsSortedList) {
    struct Case {
        const char* vid;
        std::uint64_t index;
        bool nextEnabled;
    };
    // The third of five, the last, and one that is not on the site's pages.
    for (const Case& c : {Case{"e3", 2, true}, Case{"e5", 4, false}, Case{"zz", 0, false}}) {
        auto p = present({title("v2", "连续剧", "teleplay"),
                          siteWithEpisodes(5),
                          episode(c.vid, 3, "3"),
                          false,
                          false,
                          {}});
        ASSERT_EQ(p->subMovies().size(), 5u);
        for (std::size_t i = 0; i < 5; ++i)
            EXPECT_EQ(p->subMovies()[i]->number(), i + 1);
        EXPECT_EQ(p->currentVideoIndex(), c.index) << c.vid;
        EXPECT_EQ(p->btn_next()->isEnabled(), c.nextEnabled) << c.vid;
        EXPECT_EQ(p->lb_title()->text(), "连续剧第3集");
        EXPECT_FALSE(p->btn_submoviews()->hidden());
        ASSERT_NE(p->cv_submovies(), nullptr);
        EXPECT_EQ(p->cv_submovies()->numberOfItemsInSection(0), 5);
        // Each case closes and settles before the next one presents, so no screen is left over
        // from the last case.
        p->event_touch_close();
        settle(1);
    }
}

// On the 568 by 320 landscape screen, the progress view and the lock button are centred: (568 -
// 200) / 2 = 184 and (320 - 60) / 2 = 130, and (568 - 80) / 2 = 244 and (320 - 80) / 2 = 120.
TEST_F(PlayerScreenTest, BarsSitAtTheEdgesAndMoveWithTheirOffsets) {
    auto p = present({title("v1", "大片", "anime"), siteWithEpisodes(2), episode("e1", 1), false, false, {}});
    EXPECT_EQ(p->view_nav()->frame(), Rect(0, 0, 568, 64));
    EXPECT_EQ(p->view_bottom()->frame(), Rect(0, 320 - 44, 568, 44));
    EXPECT_EQ(p->view_volume()->frame().height(), 150);
    EXPECT_EQ(p->sl_volume()->frame(), Rect(7, 8, 30, 105));
    EXPECT_EQ(p->view_progress()->frame(), Rect(184, 130, 200, 60));
    EXPECT_EQ(p->btn_big_lock_ctrl()->frame(), Rect(244, 120, 80, 80));
    // The episode panel: a quarter of the screen's long side, between the bars.
    EXPECT_EQ(p->view_submovies()->frame(), Rect(568 - 142, 64, 142, 320 - 64 - 44));
    // The constants only take effect at the next layout pass. The nav bar then rises fully off
    // screen to -64, and the bottom bar drops from 276 by 52 to 328.
    p->topViewCon()->setConstant(-64);
    p->bottomViewCon()->setConstant(52);
    p->view().layoutIfNeeded();
    EXPECT_EQ(p->view_nav()->frame().y(), -64);
    EXPECT_EQ(p->view_bottom()->frame().y(), 320 + 8);
}

// While any overlay is shown, a second show call is ignored, whatever its text or dimming. Hiding
// drops the screen's reference and also removes the view from its superview.
TEST_F(PlayerScreenTest, LoadingOverlayKeepsTheFirstOneShown) {
    auto p = present(
        {title("v1", "大片", "movie"), std::make_shared<SiteInfo>(), episode("f1", 1), false, false, {}});
    // The set-up's overlay, without text and dimmed, stays as it is.
    auto first = p->loadingView();
    ASSERT_NE(first, nullptr);
    p->showLoadingView(std::string("别的"), false);
    EXPECT_EQ(p->loadingView(), first);
    EXPECT_EQ(first->labelText(), "");
    EXPECT_TRUE(first->dimBackground());
    p->hideLoadingView();
    EXPECT_EQ(p->loadingView(), nullptr);
    EXPECT_EQ(first->superview(), nullptr);
    // So does one with a text.
    p->showLoadingView(std::string("正在获取视频地址..."), true);
    auto shown = p->loadingView();
    ASSERT_NE(shown, nullptr);
    p->showLoadingView(std::string("正在为您切换到流畅..."), false);
    EXPECT_EQ(p->loadingView(), shown);
    EXPECT_EQ(shown->labelText(), "正在获取视频地址...");
    EXPECT_TRUE(shown->dimBackground());
}

// The first button belongs to the chosen code and is drawn in the highlight colour, and the other
// is grey. The definition button shows the chosen code's label and is visible once a play URL has
// been picked.
TEST_F(PlayerScreenTest, DefinitionMenuListsTheEpisodesCodesInOrder) {
    auto e = episode("f1", 1);
    e->setPlay_urls(platform::Json{{"1080", "http://h/1080.m3u8"}, {"720", "http://h/720.m3u8"}});
    auto p = present({title("v1", "大片", "movie"), std::make_shared<SiteInfo>(), e, false, false, {}});
    p->getPlayUrl(); // nothing stored: 720 is chosen and stored
    std::vector<std::pair<std::string, Color>> buttons;
    for (const auto& v : p->view_definition()->subviews())
        if (auto b = std::dynamic_pointer_cast<Button>(v))
            buttons.emplace_back(b->currentTitle(), b->currentTitleColor());
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0].first, "高清");
    EXPECT_EQ(buttons[0].second, Color::rgb255(45, 187, 255));
    EXPECT_EQ(buttons[1].first, "原画");
    EXPECT_EQ(buttons[1].second, Color::rgb255(186, 186, 186));
    EXPECT_EQ(p->btn_definition()->currentTitle(), "高清");
    EXPECT_FALSE(p->btn_definition()->hidden());
}

// The episode panel's cells are checked for the red highlight colour, which marks the one that is
// playing.
TEST_F(PlayerScreenTest, EpisodePanelMarksOnlyTheEpisodeWithTheSameId) {
    // Episodes 1 and 3 have no id: an absent id is the same as no other, not even another absent one.
    auto site = siteWithEpisodes(3);
    // Every episode on the site's pages except number 2 loses its id.
    for (auto& page : *site->siteSubMovies())
        for (auto& e : *page->subMovies())
            if (e->number() != 2) e->setVid(std::nullopt);
    auto unnamed = episode("", 1);
    unnamed->setVid(std::nullopt);
    struct Case {
        const char* name;
        std::shared_ptr<VideoPlay> playing;
        std::vector<bool> red;
    };
    const Case cases[] = {
        {"playing one without an id", unnamed, {false, false, false}},
        {"playing the one with an id", episode("e2", 2), {false, true, false}},
    };
    for (const auto& c : cases) {
        auto p = present({title("v2", "连续剧", "teleplay"), site, c.playing, false, false, {}});
        ASSERT_NE(p->cv_submovies(), nullptr);
        std::vector<bool> red;
        for (int i = 0; i < 3; ++i) {
            auto cell = p->collectionViewCellForItemAtIndexPath(*p->cv_submovies(), IndexPath{0, i});
            auto label =
                std::dynamic_pointer_cast<Label>(cell->viewWithTag(PlayerViewController::kSubMovieLabelTag));
            ASSERT_NE(label, nullptr);
            red.push_back(label->textColor() == Color::rgb255(245, 13, 38));
        }
        EXPECT_EQ(red, c.red) << c.name;
        p->event_touch_close();
        settle(1);
    }
}

// The menu is opened and laid out at 60 by 125, then drawn at scale 1, so its pixel coordinates
// run 0 to 59 across and 0 to 124 down.
TEST_F(PlayerScreenTest, DefinitionMenuRoundsOnlyItsBottomCorners) {
    platform::render::Renderer::install();
    auto e = episode("f1", 1);
    e->setPlay_urls(platform::Json{{"1080", "http://h/1080.m3u8"}, {"720", "http://h/720.m3u8"}});
    auto p = present({title("v1", "大片", "movie"), std::make_shared<SiteInfo>(), e, false, false, {}});
    p->getPlayUrl();
    p->event_touch_changeDefinition();
    p->view().layoutIfNeeded();
    auto menu = p->view_definition();
    ASSERT_EQ(menu->frame().width(), 60);
    ASSERT_EQ(menu->frame().height(), 125);
    auto picture = Image::imageOfView(*menu, 1);
    ASSERT_NE(picture, nullptr);
    // Just inside each corner: the top ones are covered (the top line at the top-left, the bar's
    // colour at the top-right), the bottom ones are cut away.
    EXPECT_GT(picture->pixelAt(0, 0).a, 0.7);
    EXPECT_GT(picture->pixelAt(59, 1).a, 0.7);
    // Zero alpha in both bottom corner pixels shows that they are cut away, not just shaded.
    EXPECT_EQ(picture->pixelAt(0, 124).a, 0);
    EXPECT_EQ(picture->pixelAt(59, 124).a, 0);
    // The rounding stays in the corners.
    EXPECT_GT(picture->pixelAt(30, 124).a, 0.7);
    EXPECT_GT(picture->pixelAt(0, 118).a, 0.7);
}

} // namespace

// The screen's width follows the orientation: 568 while the player is shown, and back to 320 once
// closing has settled.
TEST_F(PlayerScreenTest, TheApplicationIsLandscapeOnlyWhileThePlayerIsShown) {
    auto& app = platform::ui::Application::sharedApplication();
    auto p = present({title("v1", "大片", "movie"), std::make_shared<SiteInfo>(), episode("f1", 1, "正片"), false, false, {}});
    EXPECT_TRUE(app.isLandscape());
    EXPECT_EQ(platform::ui::Screen::mainScreen().width(), 568);
    p->event_touch_close();
    settle(1);
    EXPECT_FALSE(app.isLandscape());
    EXPECT_EQ(platform::ui::Screen::mainScreen().width(), 320);
}
