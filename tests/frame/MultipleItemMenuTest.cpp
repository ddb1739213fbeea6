/*
 * Tests MultipleItemMenu, an overlay added to a target view that slides a panel up from the bottom
 * of the screen over a dimmed backdrop. The panel holds a title bar, a list of items with one row
 * checkmarked, and a cancel button. The fixture forces a 320 by 480 screen, builds a window with a
 * white target view, builds the menu with seven items, selects the third, and attaches a Recorder
 * as the delegate. showFully shows the menu and advances the manual clock past the slide, so the
 * tests can check settled frames in window coordinates. The tests cover geometry, the order of the
 * click report against the checkmark move and the slide-away, silent dismissal, re-showing during
 * a slide-out, and the pixels drawn during both slides.
 */
#include "frame/MultipleItemMenu.h"
#include "platform/foundation/Device.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Window.h"
#include "support/ManualClock.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace platform::ui;

namespace {

// Records the menu's state at the moment each click is reported, not only the index, so a test can
// tell what had already happened when the delegate ran.
struct Recorder : MultipleMenuDelegate {
    struct Call {
        unsigned index;
        // True when the menu was still in a superview during the callback, which means the
        // slide-away had not yet removed it.
        bool stillShown;
        bool oldRowChecked; // the table had not reloaded yet
    };
    std::vector<Call> calls;
    // The row that held the checkmark before the click. Tests must keep it in step with
    // setSelectedIndex and with each accepted choice, or oldRowChecked looks at the wrong row.
    unsigned previous = 0;
    void menuItemDidClick(MultipleItemMenu& menu, unsigned index) override {
        // The cell lookup may give null, and the check below then turns it into false.
        auto cell = menu.tb_items()->cellForRowAtIndexPath(IndexPath::forRow(int(previous), 0));
        calls.push_back({index, menu.superview() != nullptr,
                         cell && cell->accessoryType() == TableViewCellAccessoryType::Checkmark});
    }
};

// A white list of plain rows under the menu, for the picture test.
struct Rows : TableViewDataSource {
    int tableViewNumberOfRowsInSection(TableView&, int) override { return 20; }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView&, IndexPath p) override {
        auto c = View::make<TableViewCell>(TableViewCellStyle::Default, std::string("r"));
        c->textLabel()->setText("第 " + std::to_string(p.row) + " 行");
        return c;
    }
};

// The clock inherited from support::ManualClockTest drives the menu's slide animation, so each
// test decides exactly how far the animation has run.
class MultipleItemMenuTest : public support::ManualClockTest {
  protected:
    void SetUp() override {
        // The size is saved here and put back in TearDown because Device::current() is shared by
        // the whole process. Every size checked below assumes a 320 by 480 screen.
        saved = platform::Device::current().screenSize();
        platform::Device::current().setScreenSize({320, 480});
        window = View::make<Window>(Rect(0, 0, 320, 480));
        target = View::make(Rect(0, 0, 320, 480));
        target->setBackgroundColor(Color::white());
        window->addSubview(target);
        // The menu is built here but only goes into target when show() is called, as the first
        // test checks.
        menu = MultipleItemMenu::init(target, "请选视频来源");
        menu->buildView({"优酷", "爱奇艺", "腾讯", "搜狐", "乐视", "土豆", "芒果"});
        menu->setDelegate(recorder);
        // Selecting index 2 before any show means the third row must come up checked.
        // recorder->previous mirrors this choice for the first click report.
        menu->setSelectedIndex(2);
        recorder->previous = 2;
    }
    void TearDown() override { platform::Device::current().setScreenSize(saved); }
    // Advancing by exactly kSlideDuration finishes the slide-up. layoutIfNeeded then settles the
    // frames, so geometry checks see the final positions.
    void showFully() {
        menu->show();
        clock.advance(MultipleItemMenu::kSlideDuration);
        window->layoutIfNeeded();
    }
    // Converts a view's bounds with a null destination. The window and target both start at 0,0,
    // so the results compare directly with screen points.
    Rect inWindow(View& v) { return v.convertRect(v.bounds(), nullptr); }

    platform::Size saved;
    std::shared_ptr<Window> window;
    std::shared_ptr<View> target;
    std::shared_ptr<MultipleItemMenu> menu;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

// The panel is 260 high: 40 of title, 180 of list and 40 of cancel button. It therefore starts at
// 480 − 260 = 220, and the list spans 260 to 440.
TEST_F(MultipleItemMenuTest, PanelGeometryAndFiveOfSevenRows) {
    EXPECT_EQ(menu->frame(), Rect(0, 0, 320, 480));
    EXPECT_EQ(menu->superview(), nullptr);
    showFully();
    EXPECT_EQ(menu->superview(), target.get());
    EXPECT_EQ(inWindow(*menu->view_panel()), Rect(0, 220, 320, 260));
    EXPECT_EQ(inWindow(*menu->view_title()), Rect(0, 220, 320, 40));
    EXPECT_EQ(inWindow(*menu->tb_items()), Rect(0, 260, 320, 180));
    EXPECT_EQ(inWindow(*menu->btn_dismiss()), Rect(0, 440, 320, 40));
    EXPECT_EQ(menu->lb_title()->frame().x(), 15);
    EXPECT_EQ(menu->lb_title()->text(), "请选视频来源");
    EXPECT_EQ(menu->btn_dismiss()->currentTitle(), "取 消");

    auto& table = *menu->tb_items();
    // Rows are 35 high. The fifth row ends at 5 × 35 = 175, the sixth at 210, which is past the
    // 180-point list, and seven rows make 245 of content.
    EXPECT_EQ(table.rectForRowAtIndexPath(IndexPath::forRow(4, 0)).maxY(), 175);
    EXPECT_GT(table.rectForRowAtIndexPath(IndexPath::forRow(5, 0)).maxY(), 180); // the sixth is cut
    EXPECT_EQ(table.contentSize().height, 245);                                  // so the list scrolls
    auto checked = table.cellForRowAtIndexPath(IndexPath::forRow(2, 0));
    ASSERT_TRUE(checked);
    EXPECT_EQ(checked->accessoryType(), TableViewCellAccessoryType::Checkmark);
    // Only the selected row carries the checkmark, and cells are created under this reuse
    // identifier.
    EXPECT_EQ(checked->reuseIdentifier(), "ItemTableIdentifier");
    EXPECT_EQ(table.cellForRowAtIndexPath(IndexPath::forRow(0, 0))->accessoryType(),
              TableViewCellAccessoryType::None);
}

TEST_F(MultipleItemMenuTest, ChoosingARowReportsFirstThenSlidesAway) {
    showFully();
    // Row 4 is tapped twice. Between the passes, previous becomes 4, so on the second pass
    // oldRowChecked looks at a row that is already checked.
    for (unsigned row : {4u, 4u}) {
        tapView(*menu->tb_items()->cellForRowAtIndexPath(IndexPath::forRow(int(row), 0)));
        ASSERT_FALSE(recorder->calls.empty());
        auto call = recorder->calls.back();
        EXPECT_EQ(call.index, row);
        EXPECT_TRUE(call.stillShown);
        // The old row still checked and the menu still attached show that the delegate runs before
        // the list reloads and before the slide-away starts.
        EXPECT_TRUE(call.oldRowChecked);
        EXPECT_EQ(menu->selectedIndex(), row);
        recorder->previous = row;
        clock.advance(MultipleItemMenu::kSlideDuration);
        EXPECT_EQ(menu->superview(), nullptr);
        // Showing again reuses the same menu object and brings the panel back to y 220 with the
        // new choice checked.
        showFully(); // the same panel comes up again
        EXPECT_EQ(inWindow(*menu->view_panel()).y(), 220);
        EXPECT_EQ(menu->tb_items()->cellForRowAtIndexPath(IndexPath::forRow(4, 0))->accessoryType(),
                  TableViewCellAccessoryType::Checkmark);
    }
    EXPECT_EQ(recorder->calls.size(), 2u); // the row already checked is reported too
}

TEST_F(MultipleItemMenuTest, BackdropAndCancelDismissWithoutReport) {
    showFully();
    // A tap inside the panel is not a dismiss. Advancing a full second leaves time for any
    // slide-away to have finished.
    tapView(*menu->view_title()); // the panel itself does not dismiss
    clock.advance(1);
    EXPECT_EQ(menu->superview(), target.get());

    struct Tap {
        const char* what;
        Point at;
    } taps[] = {{"backdrop", {160, 100}}, {"cancel", {160, 460}}};
    for (auto& t : taps) {
        SCOPED_TRACE(t.what);
        window->touchDown(t.at);
        window->touchUp(t.at);
        clock.advance(MultipleItemMenu::kSlideDuration);
        EXPECT_EQ(menu->superview(), nullptr);
        EXPECT_TRUE(recorder->calls.empty());
        // Neither path reports to the delegate or changes the selection, which stays at the 2 set
        // in SetUp.
        EXPECT_EQ(menu->selectedIndex(), 2u);
        // The menu is shown again so the next tap in the loop meets it on screen.
        showFully();
    }
}

TEST_F(MultipleItemMenuTest, ShowingDuringTheSlideDownKeepsTheMenu) {
    showFully();
    // Showing 0.1 seconds into the slide-down must cancel the pending removal. A second later the
    // menu is still attached and the panel is back at 220.
    menu->dismiss();
    clock.advance(0.1);
    menu->show();
    clock.advance(1);
    EXPECT_EQ(menu->superview(), target.get());
    window->layoutIfNeeded();
    EXPECT_EQ(inWindow(*menu->view_panel()).y(), 220);
}

// Drawn, not only laid out: the panel is seen at its start, half way and its end, and the backdrop
// stays dimmed until the panel has gone down.
TEST_F(MultipleItemMenuTest, PanelSlidesUpAndDownOverTheDimmedBackdrop) {
    // Reads the red channel at x 300 and the given y from a fresh render. The half-black backdrop
    // over white gives about 0.5, and the white panel gives 1.
    auto shade = [&](double y) {
        return platform::render::Renderer::snapshot(*window)->pixel(300, int(y)).r;
    };
    menu->show();
    window->layoutIfNeeded();
    // The model frame jumps straight to its end position so touches hit it. presentationFrame
    // follows the animation, which starts below the screen at 480.
    EXPECT_EQ(menu->view_panel()->frame().y(), 220); // laid out where it ends, for touches
    EXPECT_EQ(menu->view_panel()->presentationFrame().y(), 480);
    EXPECT_NEAR(shade(400), 0.5, 0.03); // only the backdrop yet
    // Halfway through, the panel's top is halfway from 480 to 220, so at 350. y 300 still shows
    // backdrop, and y 400 shows panel.
    clock.advance(MultipleItemMenu::kSlideDuration / 2);
    EXPECT_NEAR(menu->view_panel()->presentationFrame().y(), 350, 1e-6);
    EXPECT_NEAR(shade(300), 0.5, 0.03);
    EXPECT_NEAR(shade(400), 1, 0.01);
    clock.advance(MultipleItemMenu::kSlideDuration / 2);
    EXPECT_NEAR(shade(235), 1, 0.01);

    menu->dismiss();
    // The slide-down runs the same path backwards, so halfway again puts the top at 350, and the
    // menu stays attached.
    clock.advance(MultipleItemMenu::kSlideDuration / 2);
    EXPECT_NEAR(menu->view_panel()->presentationFrame().y(), 350, 1e-6);
    EXPECT_EQ(menu->superview(), target.get());
    EXPECT_NEAR(shade(300), 0.5, 0.03);
    // The backdrop is still drawn 0.01 seconds before the end. 0.02 seconds later the slide is
    // over, the menu is removed, and the white target shows through.
    clock.advance(MultipleItemMenu::kSlideDuration / 2 - 0.01);
    EXPECT_NEAR(shade(100), 0.5, 0.03); // still dimmed with the panel all but gone
    clock.advance(0.02);
    EXPECT_EQ(menu->superview(), nullptr);
    EXPECT_NEAR(shade(100), 1, 0.01);
}

TEST_F(MultipleItemMenuTest, DrawsOverAListWithoutADisplay) {
    auto list = View::make<TableView>(Rect(0, 0, 320, 480), TableViewStyle::Plain);
    Rows rows;
    list->setDataSource(&rows);
    target->addSubview(list);
    list->reloadData();
    showFully();
    support::TempDir dir;
    // Writing the PNG at scale 2 must succeed without a display. Setting TAVEX_KEEP_PNG to a path
    // also writes a copy there.
    ASSERT_TRUE(platform::render::Renderer::writePng(*window, dir.file("menu.png"), 2));
    if (const char* keep = std::getenv("TAVEX_KEEP_PNG"))
        platform::render::Renderer::writePng(*window, keep, 2);
    auto bmp = platform::render::Renderer::snapshot(*window);
    Color dimmed = bmp->pixel(300, 100); // white rows under half-black
    EXPECT_NEAR(dimmed.r, 0.5, 0.03);
    EXPECT_NEAR(dimmed.a, 1, 0.01);
    Color panel = bmp->pixel(300, 235);
    EXPECT_NEAR(panel.r, 1, 0.01);
    // y 259 is the last point of the 40-point title bar that starts at 220. The tolerance around
    // grey 229 is loose, so the second check requires the line to be darker than white.
    Color line = bmp->pixel(300, 259); // the separator under the title bar, grey 229
    EXPECT_NEAR(line.r, 229 / 255.0, 0.1);
    EXPECT_LT(line.r, 0.99);
    // rows is a local, while the list stays in the fixture's view tree, so the data source is
    // cleared before rows is destroyed.
    list->setDataSource(nullptr);
}

} // namespace
