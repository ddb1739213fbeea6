/*
 * Tests a desktop shell window (AppWindow) that hosts a platform Window. They cover PNG snapshots
 * drawn without a display, synthetic GDK pointer, key, scroll and delete events fed to the shell's
 * widgets, and the iconify and focus state that decides whether the application is active. Before
 * each test the fixture builds a 320×568 green window holding a red custom button that counts
 * taps, and after it the fixture drops the shell and sets the application back to Active. Tests
 * that need a real display call openOrSkip first. Snapshot, wheel and activation calls also run on
 * a shell that was never opened. Shared singletons that a test changes (device idiom, audio
 * session, orientation) are put back by that test.
 */
#include "platform/shell/AppWindow.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/MainLoop.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/AudioSession.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "support/TempDir.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

using namespace platform;
using namespace platform::ui;
using platform::shell::AppWindow;

namespace {

// One fixture per test, so each test gets a fresh window, button, shell and tap count.
class AppWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Device::current().setIdiom(Idiom::Phone);
        // The explicit 320×568 frame fixes the window's size, so the snapshot sizes checked below
        // depend only on the idiom and the scale.
        window = View::make<Window>(Rect(0, 0, 320, 568));
        window->setBackgroundColor(Color::rgba(0, 0.5, 0));
        button = Button::buttonWithType(ButtonType::Custom);
        // The button covers x 100–220 and y 200–260 in points. The press at (150, 220) lands
        // inside it, and the release at (10, 500) lands outside.
        button->setFrame(Rect(100, 200, 120, 60));
        button->setBackgroundColor(Color::rgba(1, 0, 0));
        // Only TouchUpInside is counted, so a press that is dragged away and released outside
        // leaves taps unchanged.
        button->addTarget(
            this, [this](Control&) { ++taps; }, ControlEvent::TouchUpInside);
        window->addSubview(button);
        shell = std::make_unique<AppWindow>(window);
    }
    void TearDown() override {
        // The shell goes first, so its window is gone before the application state is forced back
        // to Active. Without that reset, a test that iconifies would leave the next test Inactive.
        shell.reset();
        Application::sharedApplication().setApplicationState(ApplicationState::Active);
    }
    // Returns false when open fails, for example with no display, so the caller can skip. The wait
    // for the drawing area to be mapped ends after a limit of 5 and its result is ignored: it only
    // makes sure later events reach a realized widget with a GdkWindow.
    bool openOrSkip() {
        std::string error;
        if (!shell->open(&error)) return false;
        MainLoop::runUntil([&] { return gtk_widget_get_mapped(shell->drawingArea()); }, 5);
        return true;
    }
    void sendButton(GdkEventType type, double x, double y) {
        GdkEvent* e = gdk_event_new(type);
        // The event's GdkWindow gets an extra reference because gdk_event_free drops the window
        // reference the event holds.
        e->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(shell->drawingArea())));
        e->button.button = 1;
        e->button.x = x;
        e->button.y = y;
        // Synthetic events carry no device by default. The default seat's pointer is attached for
        // handlers that ask the event for one.
        gdk_event_set_device(e,
                             gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
        // gtk_widget_event delivers the event synchronously, so the effect (taps, text, volume) is
        // visible as soon as this returns.
        gtk_widget_event(shell->drawingArea(), e);
        gdk_event_free(e);
    }
    void sendKey(guint keyval) {
        GdkEvent* e = gdk_event_new(GDK_KEY_PRESS);
        e->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(shell->drawingArea())));
        // Only the keyval is set, with no hardware keycode or string, so the shell's key handling
        // must work from the keyval alone.
        e->key.keyval = keyval;
        gdk_event_set_device(e,
                             gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
        gtk_widget_event(shell->drawingArea(), e);
        gdk_event_free(e);
    }

    std::shared_ptr<Window> window;
    std::shared_ptr<Button> button;
    std::unique_ptr<AppWindow> shell;
    // Incremented by the button's TouchUpInside action.
    int taps = 0;
};

TEST_F(AppWindowTest, SnapshotWithoutADisplay) {
    support::TempDir dir;
    // The shell is never opened here, so snapshotting works from the view tree alone.
    ASSERT_TRUE(shell->snapshotToPng(dir.file("screen.png")));
    cairo_surface_t* png = cairo_image_surface_create_from_png(dir.file("screen.png").c_str());
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    // The phone's 320×568 points become a 640×1136 image at the default scale of 2.
    EXPECT_EQ(cairo_image_surface_get_width(png), 640); // the phone's points at scale 2
    EXPECT_EQ(cairo_image_surface_get_height(png), 1136);
    // Reads the 32-bit pixel at column x of row y, with each row stride bytes long. Masking with
    // 0xffffff drops the top alpha byte and leaves RGB. For example, pixel (20, 300) is point (10,
    // 150), left of the button, so it shows the window's 0.5 green as 0x008000. Pixel (300, 500)
    // is point (150, 250), inside the button, so it shows 0xff0000.
    auto px = [&](int x, int y) {
        return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(png) +
                                           y * cairo_image_surface_get_stride(png))[x];
    };
    EXPECT_EQ(px(20, 300) & 0xffffff, 0x008000u);  // the window's green
    EXPECT_EQ(px(300, 500) & 0xffffff, 0xff0000u); // the button's red
    cairo_surface_destroy(png);
    std::string error;
    // Writing into a folder that does not exist fails and fills the error string.
    EXPECT_FALSE(shell->snapshotToPng(dir.file("no/such/folder.png"), &error));
    EXPECT_FALSE(error.empty());

    // A tablet screen is the tablet's size.
    Device::current().setIdiom(Idiom::Pad);
    // A third argument of 1 gives one pixel per point, so the 768×1024 image is the tablet's size
    // in points.
    ASSERT_TRUE(shell->snapshotToPng(dir.file("pad.png"), nullptr, 1));
    png = cairo_image_surface_create_from_png(dir.file("pad.png").c_str());
    EXPECT_EQ(cairo_image_surface_get_width(png), 768);
    EXPECT_EQ(cairo_image_surface_get_height(png), 1024);
    cairo_surface_destroy(png);
    // The idiom lives on the shared Device, so it is set back for the tests that follow.
    Device::current().setIdiom(Idiom::Phone);
}

TEST_F(AppWindowTest, PointerBecomesTouches) {
    if (!openOrSkip()) GTEST_SKIP() << "no display";
    sendButton(GDK_BUTTON_PRESS, 150, 220);
    // The release at (150, 225) is still inside the button, so the press and release make one tap.
    sendButton(GDK_BUTTON_RELEASE, 150, 225);
    EXPECT_EQ(taps, 1);
    // Dragged off far and released outside: no tap.
    sendButton(GDK_BUTTON_PRESS, 150, 220);
    // The drag goes straight to pointerMove rather than through a motion event, moving the touch
    // to (10, 500), outside the button.
    shell->pointerMove(10, 500);
    sendButton(GDK_BUTTON_RELEASE, 10, 500);
    EXPECT_EQ(taps, 1);
    // Once released, the window is no longer tracking a touch, even though the touch ended away
    // from its target.
    EXPECT_FALSE(window->isTracking());
}

TEST_F(AppWindowTest, KeysReachTheFirstResponder) {
    if (!openOrSkip()) GTEST_SKIP() << "no display";
    std::vector<std::string> got;
    // The handler receives the first responder and the decoded input. Each input is turned into a
    // string here, with deletions and returns marked, so the whole sequence can be compared at
    // once.
    shell->textInputHandler = [&](View& r, const AppWindow::TextInput& in) {
        EXPECT_EQ(&r, button.get());
        got.push_back(in.kind == AppWindow::TextInput::DeleteBackward ? "<del>"
                      : in.kind == AppWindow::TextInput::Return       ? "<ret>"
                                                                      : in.text);
        return true;
    };
    sendKey(GDK_KEY_a); // no first responder: dropped
    window->setFirstResponder(button);
    sendKey(GDK_KEY_b);
    sendKey(GDK_KEY_BackSpace);
    sendKey(GDK_KEY_Return);
    EXPECT_EQ(got, (std::vector<std::string>{"b", "<del>", "<ret>"}));
}

TEST_F(AppWindowTest, VolumeKeysStepTheOutputVolumeAndAnnounceIt) {
    if (!openOrSkip()) GTEST_SKIP() << "no display";
    auto& audio = media::AudioSession::sharedInstance();
    // With a start of 0.0625, one lower step reaches 0, the second lower step stays at 0, and one
    // raise from 0 returns to 0.0625. So a step here is 0.0625 in both directions. The number of
    // announcements is not checked, only the first and last volumes heard.
    audio.setOutputVolume(0.0625f);
    std::vector<float> heard;
    auto watch = NotificationCenter::defaultCenter().observe(
        media::kSystemVolumeDidChangeNotification, nullptr, [&](const Notification&) {
            heard.push_back(audio.outputVolume());
        });
    sendKey(GDK_KEY_AudioLowerVolume);
    sendKey(GDK_KEY_AudioLowerVolume); // already silent
    sendKey(GDK_KEY_AudioRaiseVolume);
    EXPECT_FLOAT_EQ(audio.outputVolume(), 0.0625f);
    ASSERT_FALSE(heard.empty());
    EXPECT_FLOAT_EQ(heard.front(), 0);
    EXPECT_FLOAT_EQ(heard.back(), 0.0625f);
    // The audio session is shared, so its volume is restored for other tests.
    audio.reset();
}

TEST_F(AppWindowTest, TypingEditsTheFocusedTextField) {
    if (!openOrSkip()) GTEST_SKIP() << "no display";
    auto field = View::make<TextField>(Rect(10, 100, 300, 30));
    window->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    // The field's text goes "a", then "ab", then "a" after BackSpace, then "ac".
    for (guint k : {GDK_KEY_a, GDK_KEY_b, GDK_KEY_BackSpace, GDK_KEY_c})
        sendKey(k);
    EXPECT_EQ(field->text(), "ac");
}

TEST_F(AppWindowTest, ClosingTheWindowReports) {
    if (!openOrSkip()) GTEST_SKIP() << "no display";
    bool closed = false;
    shell->onClose = [&] { closed = true; };
    // A delete event on the toplevel's GdkWindow, dispatched through gtk_main_do_event, stands for
    // a window-manager close.
    GdkEvent* e = gdk_event_new(GDK_DELETE);
    e->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(shell->toplevel())));
    gtk_main_do_event(e);
    gdk_event_free(e);
    EXPECT_TRUE(closed);
    // The close both calls onClose and leaves the shell no longer open.
    EXPECT_FALSE(shell->isOpen());
}

TEST_F(AppWindowTest, WheelScrollsTheInnermostScrollViewThatCanMove) {
    // A sideways pager holding a list, as the root screen holds its pages.
    auto pager = View::make<ScrollView>(Rect(0, 0, 320, 568));
    pager->setContentSize({640, 568});
    auto list = View::make<ScrollView>(Rect(0, 0, 320, 568));
    list->setContentSize({320, 2000});
    pager->addSubview(list);
    window->addSubview(pager);
    struct Step {
        double dx, dy;
        Point list, pager;
    } steps[] = {
        {0, 3, {0, 120}, {0, 0}}, // down: the list
        {0, -10, {0, 0}, {0, 0}}, // up past the top: stops at the top
        {1, 0, {0, 0}, {40, 0}},  // sideways: the list cannot, the pager does
        {0, -1, {0, 0}, {40, 0}}, // up at the top: nothing can move
    };
    for (auto& s : steps) {
        shell->wheel(100, 300, s.dx, s.dy);
        EXPECT_EQ(list->contentOffset(), s.list);
        EXPECT_EQ(pager->contentOffset(), s.pager);
    }
    // The window's own wheel events take the same way.
    if (!openOrSkip()) return;
    GdkEvent* e = gdk_event_new(GDK_SCROLL);
    e->scroll.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(shell->drawingArea())));
    e->scroll.direction = GDK_SCROLL_DOWN;
    e->scroll.x = 100;
    e->scroll.y = 300;
    gdk_event_set_device(e, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    // One discrete scroll-down moves the list from 0 to 40, the same as a wheel call with dy 1.
    gtk_widget_event(shell->drawingArea(), e);
    gdk_event_free(e);
    EXPECT_EQ(list->contentOffset(), (Point{0, 40}));
}

TEST_F(AppWindowTest, IconifyMakesTheApplicationInactive) {
    std::vector<bool> changes;
    shell->onActiveChange = [&](bool active) { changes.push_back(active); };
    shell->setIconified(true);
    EXPECT_EQ(Application::sharedApplication().applicationState(), ApplicationState::Inactive);
    // Setting the state it already has calls onActiveChange no second time.
    shell->setIconified(true); // no change, no report
    shell->setIconified(false);
    EXPECT_EQ(Application::sharedApplication().applicationState(), ApplicationState::Active);
    // Exactly two reports: inactive on iconify and active on restore.
    EXPECT_EQ(changes, (std::vector<bool>{false, true}));
}

// Losing the focus to another window is a resignation too, but a window that never had the focus
// (no window manager gives it out) is not taken for one that lost it.
TEST_F(AppWindowTest, FocusAndIconifyTogetherDecideActivation) {
    std::vector<bool> changes;
    int becameActive = 0;
    auto sub = NotificationCenter::defaultCenter().observe(kApplicationDidBecomeActiveNotification, nullptr,
                                                           [&](auto&) { ++becameActive; });
    shell->onActiveChange = [&](bool active) { changes.push_back(active); };
    shell->setFocused(false); // never focused: still active
    EXPECT_TRUE(changes.empty());
    // Focus is gained first, so the next loss counts as a resignation and reports false.
    shell->setFocused(true);
    shell->setFocused(false);
    // Already inactive from the focus loss, so iconifying reports nothing more.
    shell->setIconified(true);
    shell->setFocused(true); // still iconified
    EXPECT_EQ(Application::sharedApplication().applicationState(), ApplicationState::Inactive);
    // Only now are focus held and the window not iconified, so this is the single report of true
    // and the single did-become-active notification.
    shell->setIconified(false);
    EXPECT_EQ(changes, (std::vector<bool>{false, true}));
    EXPECT_EQ(becameActive, 1);
}

// In landscape the desktop window takes the turned size and snapshots are drawn turned.
TEST_F(AppWindowTest, LandscapeTurnsTheDesktopWindow) {
    auto& app = Application::sharedApplication();
    // This replaces the fixture's shell. The fixture's window has a fixed frame and would not
    // turn.
    auto full = View::make<Window>(); // a screen-sized window follows the turn
    shell = std::make_unique<AppWindow>(full);
    if (!openOrSkip()) GTEST_SKIP() << "no display";
    // Allowing landscape-right only turns the drawing area's size request to 568×320.
    app.setSupportedInterfaceOrientations(OrientationMaskLandscapeRight);
    int w = 0, h = 0;
    gtk_widget_get_size_request(shell->drawingArea(), &w, &h);
    EXPECT_EQ(w, 568);
    EXPECT_EQ(h, 320);
    support::TempDir dir;
    const std::string png = dir.path() + "/turned.png";
    // At scale 1 the snapshot is the turned 568×320 as well.
    ASSERT_TRUE(shell->snapshotToPng(png, nullptr, 1));
    cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
    EXPECT_EQ(cairo_image_surface_get_width(image), 568);
    EXPECT_EQ(cairo_image_surface_get_height(image), 320);
    cairo_surface_destroy(image);
    // Going back to portrait restores the 320×568 size request. app.reset then puts the shared
    // application back for other tests.
    app.setSupportedInterfaceOrientations(OrientationMaskPortrait);
    gtk_widget_get_size_request(shell->drawingArea(), &w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 568);
    app.reset();
}

TEST_F(AppWindowTest, ChangesInOneTurnRedrawOnce) {
    if (!openOrSkip()) GTEST_SKIP() << "no display";
    // Waits for the first redraw after opening, with a limit of 5.
    MainLoop::runUntil([&] { return shell->redrawCount() > 0; }, 5);
    // Wait until the window has settled: a busy machine can deliver its first configure and
    // expose events late, and each of them redraws once.
    int before = -1;
    // Runs the loop in 0.3 slices until one slice passes with no new redraw, for at most 20
    // slices.
    for (int i = 0; i < 20 && before != shell->redrawCount(); ++i) {
        before = shell->redrawCount();
        // A predicate that is always false just keeps the main loop running for the given span.
        MainLoop::runUntil([] { return false; }, 0.3);
    }
    for (int i = 0; i < 5; ++i)
        button->setAlpha(0.5 + i * 0.1);
    ASSERT_TRUE(MainLoop::runUntil([&] { return shell->redrawCount() > before; }, 5));
    // The extra 0.2 of running would catch a second redraw if the changes were not merged.
    MainLoop::runUntil([] { return false; }, 0.2);
    EXPECT_EQ(shell->redrawCount(), before + 1);
}

} // namespace
