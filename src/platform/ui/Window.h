// The application's window: root of the view tree, host of the root view controller, entry point
// of touches (hit-test, touches on the view, gesture recognizers) and source of the "needs redraw"
// signal for the desktop shell.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/View.h"

namespace platform::ui {

class ViewController;

class Window : public View {
  public:
    std::string className() const override { return "Window"; }

    std::shared_ptr<ViewController> rootViewController() const { return root_; }
    void setRootViewController(std::shared_ptr<ViewController> vc);

    // Shows the window, makes it key and raises it to the top of its level.
    void makeKeyAndVisible();
    bool isKeyWindow() const;
    static Window* keyWindow();

    // Windows stack by level (higher in front), then by the order they were shown.
    static constexpr double kLevelNormal = 0;
    static constexpr double kLevelStatusBar = 1000;
    static constexpr double kLevelAlert = 2000;
    double windowLevel() const { return level_; }
    void setWindowLevel(double level);
    // Every live window, back to front.
    static std::vector<Window*> windows();

    // After the interface turned: a window that covered the screen covers it again, and so do the
    // screens' views in it that covered the window (the root screen's and the presented ones').
    void fitToScreen();

    // --- redraw: every change to the tree ends here; the shell sets the callback.
    void setNeedsRedrawCallback(std::function<void()> cb) { redrawCallback_ = std::move(cb); }
    void requestRedraw();
    bool needsRedraw() const { return needsRedraw_; }
    void clearNeedsRedraw() { needsRedraw_ = false; }

    // --- touches in window coordinates (one finger).
    void touchDown(Point p);
    void touchMove(Point p);
    void touchUp(Point p);
    void touchCancel();
    bool isTracking() const { return static_cast<bool>(touchView_); }

    // The first responder of this window (a text field that edits), or nullptr.
    View* firstResponder() const { return firstResponder_.lock().get(); }
    void setFirstResponder(const std::shared_ptr<View>& v) { firstResponder_ = v; }

    ~Window() override;

  protected:
    Window();
    explicit Window(Rect frame);
    friend class View;

  private:
    void deliverToGestures(int phase);
    std::shared_ptr<ViewController> root_;
    std::function<void()> redrawCallback_;
    bool needsRedraw_ = true;
    bool inRedraw_ = false;
    std::shared_ptr<View> touchView_;
    std::vector<std::shared_ptr<GestureRecognizer>> touchGestures_;
    bool touchesCancelledByGesture_ = false;
    Touch touch_;
    double lastUpTime_ = -1;
    Point lastUpPoint_;
    int lastTapCount_ = 0;
    std::weak_ptr<View> firstResponder_;
    double level_ = kLevelNormal;
};

// Taps the centre of `v` (which must be in a window): a touch down and up at the same point.
void tapView(View& v);

} // namespace platform::ui
