// The desktop window that hosts the application: a GTK window with a drawing area of the device's
// screen size that draws the view tree (and the status bar) whenever the tree changes, turns
// pointer presses, drags and releases into touches, the mouse wheel into scrolling, typed text into text for
// the focused field, and iconify / restore and the loss / return of the focus into the application
// becoming inactive / active. It follows the interface into landscape and back. Without a display it
// can still write the screen to a PNG through the renderer.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Subscription.h"
#include "platform/ui/Window.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _cairo cairo_t;

namespace platform::shell {

class AppWindow {
  public:
    explicit AppWindow(std::shared_ptr<ui::Window> window);
    ~AppWindow();
    AppWindow(const AppWindow&) = delete;
    AppWindow& operator=(const AppWindow&) = delete;

    // Opens the desktop window; false (with the reason) when there is no display.
    bool open(std::string* error = nullptr);
    void close();
    bool isOpen() const { return toplevel_ != nullptr; }
    GtkWidget* drawingArea() const { return area_; }
    GtkWidget* toplevel() const { return toplevel_; }

    // The screen as it would be shown (tree and status bar), at the device's scale (or `scale`).
    bool snapshotToPng(const std::string& path, std::string* error = nullptr, double scale = 0) const;
    // Draws the screen at the current origin, in points.
    void drawScreen(cairo_t* cr) const;

    // --- input, as the window's events deliver it (points in the drawing area)
    void pointerDown(double x, double y);
    void pointerMove(double x, double y);
    void pointerUp(double x, double y);
    // Wheel steps (lines; down and right positive) over the point: the innermost scroll view
    // there that can move that way scrolls by kWheelStep points a line.
    static constexpr double kWheelStep = 40;
    void wheel(double x, double y, double dx, double dy);
    // Text typed (UTF-8) and the editing keys, for the first responder.
    void typeText(const std::string& text);
    void typeBackspace();
    void typeReturn();
    // The device's volume buttons (the keyboard's volume keys): each press moves the output volume
    // one step of sixteen up or down.
    static constexpr double kVolumeButtonStep = 1.0 / 16;
    void pressVolumeButton(bool up);
    // The window was iconified or restored, lost or regained the focus: the application is active
    // while the window is neither iconified nor out of focus.
    void setIconified(bool iconified);
    void setFocused(bool focused);
    // As setFocused, for a caller that acts for the window manager (the automation): the focus
    // counts as had, so losing it resigns also where no window manager ever handed it out.
    void setFocusedAsTold(bool focused);

    // How typed text reaches the first responder: answers whether it was taken. The default
    // hands it to a text field that edits; a program may put its own here.
    struct TextInput {
        enum Kind { Insert, DeleteBackward, Return } kind;
        std::string text;
    };
    std::function<bool(ui::View& responder, const TextInput& input)> textInputHandler;
    // Runs when the person closes the window (after it is gone); ends the main loop by default.
    std::function<void()> onClose;
    // Runs after the application became inactive (false) or active again (true).
    std::function<void(bool active)> onActiveChange;
    // Redraws so far (for tests of coalescing).
    int redrawCount() const { return redraws_; }

  private:
    void scheduleRedraw();
    void updateActive();
    void fitToScreen();
    static ui::Size screenSize();
    static bool deliverText(ui::View& responder, const TextInput& input);

    std::shared_ptr<ui::Window> window_;
    GtkWidget* toplevel_ = nullptr;
    GtkWidget* area_ = nullptr;
    void* imContext_ = nullptr;
    unsigned idleSource_ = 0;
    bool pressed_ = false;
    bool iconified_ = false;
    bool focused_ = true;
    bool hadFocus_ = false;
    bool active_ = true;
    Subscription turned_;
    int redraws_ = 0;
    struct Glue;
};

} // namespace platform::shell
