// Tap, pan and long-press recognizers attached to views. The window feeds them the touches of the
// views they are attached to (and of those views' descendants) before the touched view sees them.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "platform/foundation/Timer.h"
#include "platform/ui/View.h"

namespace platform::ui {

class GestureRecognizer;

enum class GestureState { Possible, Began, Changed, Ended, Cancelled, Failed };

// Optional questions a recognizer asks; the defaults answer YES.
class GestureRecognizerDelegate {
  public:
    virtual ~GestureRecognizerDelegate() = default;
    virtual bool gestureRecognizerShouldReceiveTouch(GestureRecognizer&, const Touch&) { return true; }
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer&) { return true; }
};

class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
  public:
    using Action = std::function<void(GestureRecognizer&)>;
    virtual ~GestureRecognizer();

    void addTarget(const void* target, Action action);
    void removeTarget(const void* target); // nullptr removes every target

    View* view() const { return view_; }
    GestureState state() const { return state_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool on);
    // Held without retaining, as the owner of a recognizer is usually its delegate.
    GestureRecognizerDelegate* delegate() const { return delegate_; }
    void setDelegate(GestureRecognizerDelegate* d) { delegate_ = d; }
    bool cancelsTouchesInView() const { return cancelsTouches_; }
    void setCancelsTouchesInView(bool on) { cancelsTouches_ = on; }

    // Where the current (or last) touch is, in `v`'s coordinates (window coordinates for nullptr).
    Point locationInView(const View* v) const;

    // --- fed by the window
    virtual void touchesBegan(const Touch& t);
    virtual void touchesMoved(const Touch& t);
    virtual void touchesEnded(const Touch& t);
    virtual void touchesCancelled(const Touch& t);
    virtual void reset();
    bool isActive() const { return state_ == GestureState::Began || state_ == GestureState::Changed; }
    bool hasRecognized() const {
        return state_ == GestureState::Began || state_ == GestureState::Changed ||
               state_ == GestureState::Ended;
    }

  protected:
    GestureRecognizer() = default;
    // Moves to `s` and, for Began, Changed, Ended and Cancelled, calls the targets. Began and a
    // discrete Ended first ask the delegate's shouldBegin; a refusal makes the state Failed.
    void setState(GestureState s);
    Touch touch_;

  private:
    friend class View;
    View* view_ = nullptr;
    GestureState state_ = GestureState::Possible;
    bool enabled_ = true;
    bool cancelsTouches_ = true;
    GestureRecognizerDelegate* delegate_ = nullptr;
    std::vector<std::pair<const void*, Action>> targets_;
};

class TapGestureRecognizer : public GestureRecognizer {
  public:
    static std::shared_ptr<TapGestureRecognizer> create(const void* target = nullptr,
                                                        Action action = nullptr);
    int numberOfTapsRequired() const { return taps_; }
    void setNumberOfTapsRequired(int n) { taps_ = n; }

    void touchesBegan(const Touch& t) override;
    void touchesMoved(const Touch& t) override;
    void touchesEnded(const Touch& t) override;
    void reset() override;

    static constexpr double kAllowableMovement = 10;

  private:
    int taps_ = 1;
    int count_ = 0;
    double lastUp_ = -1;
    Point start_;
};

class PanGestureRecognizer : public GestureRecognizer {
  public:
    static std::shared_ptr<PanGestureRecognizer> create(const void* target = nullptr,
                                                        Action action = nullptr);

    // Movement since the pan began (or since the last setTranslation), in `v`'s coordinate scale.
    Point translationInView(const View* v) const;
    void setTranslation(Point t, const View* v);
    // Points per second over the last move, on the Clock.
    Point velocityInView(const View* v) const;

    void touchesBegan(const Touch& t) override;
    void touchesMoved(const Touch& t) override;
    void touchesEnded(const Touch& t) override;
    void reset() override;

    static constexpr double kHysteresis = 10;

  private:
    Point start_;
    Point last_;
    double lastTime_ = 0;
    Point velocity_;
};

class LongPressGestureRecognizer : public GestureRecognizer {
  public:
    static std::shared_ptr<LongPressGestureRecognizer> create(const void* target = nullptr,
                                                              Action action = nullptr);
    double minimumPressDuration() const { return duration_; }
    void setMinimumPressDuration(double s) { duration_ = s; }
    double allowableMovement() const { return movement_; }
    void setAllowableMovement(double m) { movement_ = m; }

    void touchesBegan(const Touch& t) override;
    void touchesMoved(const Touch& t) override;
    void touchesEnded(const Touch& t) override;
    void touchesCancelled(const Touch& t) override;
    void reset() override;
    ~LongPressGestureRecognizer() override;

  private:
    void stopTimer();
    double duration_ = 0.5;
    double movement_ = 10;
    Point start_;
    platform::OneShotTimer timer_;
};

} // namespace platform::ui
