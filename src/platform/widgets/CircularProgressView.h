// A progress ring: a track circle and, over it, an arc from twelve o'clock clockwise for the
// progress, with a thickness relative to the ring's size and optionally rounded ends. Views put
// inside it (an action icon) stand in the middle of the ring.
#pragma once
#include "platform/ui/View.h"

namespace platform::widgets {

class CircularProgressView : public ui::View {
  public:
    std::string className() const override { return "CircularProgressView"; }

    double progress() const { return progress_; }
    void setProgress(double p); // clamped to 0...1
    ui::Color trackTintColor() const { return track_; }
    void setTrackTintColor(ui::Color c);
    ui::Color progressTintColor() const { return tint_; }
    void setProgressTintColor(ui::Color c);
    bool roundedCorners() const { return rounded_; }
    void setRoundedCorners(bool on);
    // Line thickness as a part of the ring's radius.
    double thicknessRatio() const { return thickness_; }
    void setThicknessRatio(double r);

    void draw(cairo_t* cr) override;

  protected:
    CircularProgressView();
    friend class ui::View;

  private:
    double progress_ = 0;
    ui::Color track_ = ui::Color::white(0.3);
    ui::Color tint_ = ui::Color::white();
    bool rounded_ = false;
    double thickness_ = 0.3;
};

} // namespace platform::widgets
