// A small spinning wheel of twelve spokes, turning while animating; grey (small) or white (large).
#pragma once
#include <memory>

#include "platform/foundation/Timer.h"
#include "platform/ui/View.h"

namespace platform::widgets {

// Gray is the default style used by the parameterless constructor.
enum class SpinnerStyle { Gray, White, WhiteLarge };

class Spinner : public ui::View {
  public:
    std::string className() const override { return "Spinner"; }
    ~Spinner() override;

    SpinnerStyle style() const { return style_; }
    void setStyle(SpinnerStyle s);
    ui::Color color() const { return color_; }
    void setColor(ui::Color c);
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool on);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }
    int step() const { return step_; } // which spoke is brightest

    ui::Size intrinsicContentSize() const override;
    void draw(cairo_t* cr) override;

  protected:
    // The parameterless constructor gives a grey spinner.
    Spinner() : Spinner(SpinnerStyle::Gray) {}
    explicit Spinner(SpinnerStyle style);
    friend class ui::View;

  private:
    SpinnerStyle style_;
    ui::Color color_;
    // True by default, so a new spinner starts hidden and hides again whenever it stops.
    bool hidesWhenStopped_ = true;
    bool animating_ = false;
    int step_ = 0;
    // Set only while animating; cleared on stop so that a later start schedules a fresh timer.
    std::shared_ptr<Timer> timer_;
};

} // namespace platform::widgets
