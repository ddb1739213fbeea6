/*
 * Hosts the application's view tree in a GTK window whose drawing area is sized to the main
 * screen. Glue forwards GTK signals to the input methods: button-1 presses, drags and releases
 * become touches, wheel steps scroll the innermost scroll view that can move, and keys become text
 * for the first responder through textInputHandler. Redraw requests from the ui::Window and
 * orientation notifications are coalesced into one idle callback that queues a draw, and the draw
 * handler paints through drawScreen, which snapshotToPng also uses off screen. Iconify and focus
 * changes feed updateActive, which tells the Application only when the active state flips.
 */
#include "platform/shell/AppWindow.h"

#include <cairo.h>
#include <gtk/gtk.h>

#include "platform/foundation/Device.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/MainLoop.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/AudioSession.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Application.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextMeasure.h"

namespace platform::shell {

using ui::Application;

// GTK signal handlers, with the window object as user data.
struct AppWindow::Glue {
    // Counts every paint for redrawCount, then clears the ui::Window's redraw flag once the tree
    // has been drawn.
    static gboolean draw(GtkWidget*, cairo_t* cr, gpointer self) {
        auto* w = static_cast<AppWindow*>(self);
        ++w->redraws_;
        w->drawScreen(cr);
        w->window_->clearNeedsRedraw();
        return TRUE;
    }
    static gboolean press(GtkWidget* area, GdkEventButton* e, gpointer self) {
        // Only a single press of button 1 becomes a touch; GDK also delivers double and triple
        // clicks as extra press events of other types, which would otherwise start another touch.
        if (e->button != 1 || e->type != GDK_BUTTON_PRESS) return FALSE;
        gtk_widget_grab_focus(area);
        static_cast<AppWindow*>(self)->pointerDown(e->x, e->y);
        return TRUE;
    }
    static gboolean motion(GtkWidget*, GdkEventMotion* e, gpointer self) {
        if (!(e->state & GDK_BUTTON1_MASK)) return FALSE;
        static_cast<AppWindow*>(self)->pointerMove(e->x, e->y);
        return TRUE;
    }
    static gboolean release(GtkWidget*, GdkEventButton* e, gpointer self) {
        // A release of another button is left to GTK; pointerUp itself ignores a release with no
        // press before it.
        if (e->button != 1) return FALSE;
        static_cast<AppWindow*>(self)->pointerUp(e->x, e->y);
        return TRUE;
    }
    static gboolean scroll(GtkWidget*, GdkEventScroll* e, gpointer self) {
        // Discrete directions give one line each way; smooth events carry fractional deltas, which
        // may both be zero and are then dropped by wheel.
        double dx = 0, dy = 0;
        switch (e->direction) {
        case GDK_SCROLL_UP:
            dy = -1;
            break;
        case GDK_SCROLL_DOWN:
            dy = 1;
            break;
        case GDK_SCROLL_LEFT:
            dx = -1;
            break;
        case GDK_SCROLL_RIGHT:
            dx = 1;
            break;
        case GDK_SCROLL_SMOOTH:
            gdk_event_get_scroll_deltas(reinterpret_cast<GdkEvent*>(e), &dx, &dy);
            break;
        }
        // Shift turns a plain wheel sideways.
        if ((e->state & GDK_SHIFT_MASK) && dx == 0) std::swap(dx, dy);
        static_cast<AppWindow*>(self)->wheel(e->x, e->y, dx, dy);
        return TRUE;
    }
    static gboolean key(GtkWidget*, GdkEventKey* e, gpointer self) {
        auto* w = static_cast<AppWindow*>(self);
        // Backspace, either Return key and the volume keys are handled here; every other key goes
        // to the input method context, whose commit signal delivers the composed text to typeText.
        if (e->keyval == GDK_KEY_BackSpace) {
            w->typeBackspace();
            return TRUE;
        }
        if (e->keyval == GDK_KEY_Return || e->keyval == GDK_KEY_KP_Enter) {
            w->typeReturn();
            return TRUE;
        }
        if (e->keyval == GDK_KEY_AudioRaiseVolume || e->keyval == GDK_KEY_AudioLowerVolume) {
            w->pressVolumeButton(e->keyval == GDK_KEY_AudioRaiseVolume);
            return TRUE;
        }
        return gtk_im_context_filter_keypress(GTK_IM_CONTEXT(w->imContext_), e);
    }
    static void commit(GtkIMContext*, const gchar* text, gpointer self) {
        static_cast<AppWindow*>(self)->typeText(text);
    }
    static void activeChanged(GObject* toplevel, GParamSpec*, gpointer self) {
        static_cast<AppWindow*>(self)->setFocused(gtk_window_is_active(GTK_WINDOW(toplevel)));
    }
    static gboolean state(GtkWidget*, GdkEventWindowState* e, gpointer self) {
        // Only the iconified bit matters; returning FALSE lets GTK's own handling of the state
        // event go on.
        if (e->changed_mask & GDK_WINDOW_STATE_ICONIFIED)
            static_cast<AppWindow*>(self)->setIconified(e->new_window_state & GDK_WINDOW_STATE_ICONIFIED);
        return FALSE;
    }
    static gboolean closed(GtkWidget*, GdkEvent*, gpointer self) {
        // The window is already destroyed when onClose runs; returning TRUE keeps GTK's default
        // handler from destroying it again.
        auto* w = static_cast<AppWindow*>(self);
        w->close();
        if (w->onClose) w->onClose();
        return TRUE;
    }
    static gboolean idleRedraw(gpointer self) {
        auto* w = static_cast<AppWindow*>(self);
        // Clears the source id first so that the next change schedules a new idle callback;
        // G_SOURCE_REMOVE makes this one run once.
        w->idleSource_ = 0;
        if (w->area_) gtk_widget_queue_draw(w->area_);
        return G_SOURCE_REMOVE;
    }
};

// By default text goes to editing fields and closing ends the main loop; the window's redraw
// requests go through the coalescing idle, and an orientation change refits the drawing area for
// as long as turned_ holds that observation.
AppWindow::AppWindow(std::shared_ptr<ui::Window> window) : window_(std::move(window)) {
    textInputHandler = &AppWindow::deliverText;
    onClose = [] { MainLoop::quit(); };
    window_->setNeedsRedrawCallback([this] { scheduleRedraw(); });
    turned_ = NotificationCenter::defaultCenter().observe(ui::kApplicationDidChangeStatusBarOrientationNotification,
                                                          nullptr, [this](const Notification&) { fitToScreen(); });
}

ui::Size AppWindow::screenSize() {
    return {ui::Screen::mainScreen().width(), ui::Screen::mainScreen().height()};
}

void AppWindow::fitToScreen() {
    // Does nothing before open; the window is not resizable, so both the area's size request and
    // the toplevel's size are set to the new screen size.
    if (!area_) return;
    const Size size = screenSize();
    gtk_widget_set_size_request(area_, static_cast<int>(size.width), static_cast<int>(size.height));
    gtk_window_resize(GTK_WINDOW(toplevel_), static_cast<int>(size.width), static_cast<int>(size.height));
    scheduleRedraw();
}

AppWindow::~AppWindow() {
    // Detaches the redraw callback first, since it captures this and the ui::Window is shared and
    // may outlive this object.
    window_->setNeedsRedrawCallback(nullptr);
    close();
}

bool AppWindow::open(std::string* error) {
    // Opening twice keeps the first window; gtk_init_check returns false instead of aborting when
    // there is no display.
    if (toplevel_) return true;
    if (!gtk_init_check(nullptr, nullptr)) {
        if (error) *error = "no display to open a window on";
        return false;
    }
    Size size = screenSize();
    toplevel_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(toplevel_), "Tavex");
    gtk_window_set_resizable(GTK_WINDOW(toplevel_), FALSE);
    area_ = gtk_drawing_area_new();
    gtk_widget_set_size_request(area_, static_cast<int>(size.width), static_cast<int>(size.height));
    gtk_widget_set_can_focus(area_, TRUE);
    // Button-1 motion limits motion events to drags; the smooth-scroll mask lets GDK send
    // GDK_SCROLL_SMOOTH events with fractional deltas.
    gtk_widget_add_events(area_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_BUTTON1_MOTION_MASK |
                                     GDK_KEY_PRESS_MASK | GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK);
    gtk_container_add(GTK_CONTAINER(toplevel_), area_);
    imContext_ = gtk_im_context_simple_new();
    g_signal_connect(imContext_, "commit", G_CALLBACK(Glue::commit), this);
    g_signal_connect(area_, "draw", G_CALLBACK(Glue::draw), this);
    g_signal_connect(area_, "button-press-event", G_CALLBACK(Glue::press), this);
    g_signal_connect(area_, "motion-notify-event", G_CALLBACK(Glue::motion), this);
    g_signal_connect(area_, "button-release-event", G_CALLBACK(Glue::release), this);
    g_signal_connect(area_, "key-press-event", G_CALLBACK(Glue::key), this);
    g_signal_connect(area_, "scroll-event", G_CALLBACK(Glue::scroll), this);
    g_signal_connect(toplevel_, "window-state-event", G_CALLBACK(Glue::state), this);
    g_signal_connect(toplevel_, "notify::is-active", G_CALLBACK(Glue::activeChanged), this);
    g_signal_connect(toplevel_, "delete-event", G_CALLBACK(Glue::closed), this);
    gtk_widget_show_all(toplevel_);
    gtk_widget_grab_focus(area_);
    return true;
}

void AppWindow::close() {
    // Removes a pending idle so it cannot fire after the window is gone; destroying the toplevel
    // also destroys its child area, so area_ is only reset. Calling this again does nothing.
    if (idleSource_) g_source_remove(idleSource_);
    idleSource_ = 0;
    if (imContext_) g_object_unref(imContext_);
    imContext_ = nullptr;
    if (toplevel_) gtk_widget_destroy(toplevel_);
    toplevel_ = nullptr;
    area_ = nullptr;
}

void AppWindow::scheduleRedraw() {
    // Many changes in one turn of the loop make one redraw.
    if (!area_ || idleSource_) return;
    idleSource_ = g_idle_add(&Glue::idleRedraw, this);
}

void AppWindow::drawScreen(cairo_t* cr) const {
    Size size = screenSize();
    // Paints the whole screen black first, so any area the views leave uncovered shows black.
    cairo_save(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_rectangle(cr, 0, 0, size.width, size.height);
    cairo_fill(cr);
    cairo_restore(cr);
    window_->layoutIfNeeded();
    render::Renderer::drawView(cr, *window_);
    Application& app = Application::sharedApplication();
    // The status bar shows only the current time as HH:mm, centred in the top kStatusBarHeight
    // strip, white for the light-content style and black otherwise.
    if (app.isStatusBarHidden()) return;
    ui::Color c =
        app.statusBarStyle() == ui::StatusBarStyle::LightContent ? ui::Color::white() : ui::Color::black();
    ui::TextStyle style;
    style.font = ui::Font::boldSystemFontOfSize(12);
    style.alignment = ui::TextAlignment::Center;
    ui::TextMeasure::draw(cr, dateText(epochNow(), "HH:mm"), style,
                          ui::Rect(0, 0, size.width, Application::kStatusBarHeight), c);
}

bool AppWindow::snapshotToPng(const std::string& path, std::string* error, double scale) const {
    // A scale of zero or less means the device's scale; e.g. a 320x480 screen at scale 2 gives a
    // 640x960 bitmap, and cairo_scale lets drawScreen keep drawing in points. Needs no open
    // window.
    if (scale <= 0) scale = Device::current().scale();
    Size size = screenSize();
    render::Bitmap bmp(static_cast<int>(size.width * scale), static_cast<int>(size.height * scale));
    cairo_t* cr = cairo_create(bmp.surface());
    cairo_scale(cr, scale, scale);
    drawScreen(cr);
    cairo_destroy(cr);
    return bmp.writePng(path, error);
}

void AppWindow::pointerDown(double x, double y) {
    // A second press without a release cancels the first touch, so the ui::Window never sees two
    // touches down at once.
    if (pressed_) window_->touchCancel();
    pressed_ = true;
    window_->touchDown({x, y});
}

void AppWindow::pointerMove(double x, double y) {
    if (pressed_) window_->touchMove({x, y});
}

void AppWindow::pointerUp(double x, double y) {
    if (!pressed_) return;
    pressed_ = false;
    window_->touchUp({x, y});
}

void AppWindow::wheel(double x, double y, double dx, double dy) {
    // Walks from the hit view up through its superviews and scrolls the first enabled scroll view
    // not already at its limit in the wheel's direction; e.g. a line down (dy 1) over an inner
    // view already at its bottom passes to the outer one, which moves 40 points. Only axes that
    // can move are scrolled; if no view can move, nothing happens.
    if (dx == 0 && dy == 0) return;
    auto hit = window_->hitTest({x, y});
    for (ui::View* v = hit.get(); v; v = v->superview()) {
        auto* sv = dynamic_cast<ui::ScrollView*>(v);
        if (!sv || !sv->scrollEnabled()) continue;
        ui::Point lo = sv->minContentOffset(), hi = sv->maxContentOffset(), at = sv->contentOffset();
        bool movesX = dx != 0 && (dx < 0 ? at.x > lo.x : at.x < hi.x);
        bool movesY = dy != 0 && (dy < 0 ? at.y > lo.y : at.y < hi.y);
        if (!movesX && !movesY) continue;
        sv->scrollBy(movesX ? dx * kWheelStep : 0, movesY ? dy * kWheelStep : 0);
        return;
    }
}

bool AppWindow::deliverText(ui::View& responder, const TextInput& input) {
    // Only a responder implementing the ui text input interface takes input; backspace deletes
    // backward and Return inserts a newline.
    auto* target = dynamic_cast<ui::TextInput*>(&responder);
    if (!target) return false;
    if (input.kind == TextInput::DeleteBackward)
        target->deleteBackward();
    else
        target->insertText(input.kind == TextInput::Return ? std::string("\n") : input.text);
    return true;
}

void AppWindow::typeText(const std::string& text) {
    // Input with no first responder or no handler is dropped.
    if (auto* r = window_->firstResponder(); r && textInputHandler)
        textInputHandler(*r, {TextInput::Insert, text});
}

void AppWindow::typeBackspace() {
    if (auto* r = window_->firstResponder(); r && textInputHandler)
        textInputHandler(*r, {TextInput::DeleteBackward, ""});
}

void AppWindow::typeReturn() {
    if (auto* r = window_->firstResponder(); r && textInputHandler)
        textInputHandler(*r, {TextInput::Return, "\n"});
}

void AppWindow::pressVolumeButton(bool up) {
    auto& audio = media::AudioSession::sharedInstance();
    // Adds or subtracts kVolumeButtonStep (1/16) from the current output volume.
    audio.setOutputVolume(static_cast<float>(audio.outputVolume() + (up ? kVolumeButtonStep : -kVolumeButtonStep)));
}

void AppWindow::setIconified(bool iconified) {
    iconified_ = iconified;
    updateActive();
}

void AppWindow::setFocused(bool focused) {
    // A window that never had the focus (no window manager hands it out) does not lose it.
    if (focused) hadFocus_ = true;
    // Until a true report arrives, focused_ stays true, so a false report for a window that was
    // never active leaves the application active.
    focused_ = focused || !hadFocus_;
    updateActive();
}

void AppWindow::setFocusedAsTold(bool focused) {
    // Marks the focus as had first, so a false report here resigns even when GTK never reported
    // the window active.
    hadFocus_ = true;
    setFocused(focused);
}

void AppWindow::updateActive() {
    // Reports only flips; active_ starts true, so a start while iconified or unfocused is reported
    // once, as inactive.
    const bool active = !iconified_ && focused_;
    if (active == active_) return;
    active_ = active;
    Application::sharedApplication().setActive(active);
    if (onActiveChange) onActiveChange(active);
}

} // namespace platform::shell
