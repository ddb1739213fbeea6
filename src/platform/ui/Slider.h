// A horizontal slider between a minimum and a maximum: dragging the thumb (or touching the track)
// changes the value and sends ValueChanged; touch-down and touch-up come from the control base.
#pragma once
#include <memory>

#include "platform/ui/Control.h"
#include "platform/ui/Image.h"

namespace platform::ui {

class Slider : public Control {
  public:
    std::string className() const override { return "Slider"; }
    static constexpr double kThumbSide = 28;
    static constexpr double kHeight = 31;

    float value() const { return value_; }
    // Clamped to [minimumValue, maximumValue]; sends nothing.
    void setValue(float v) { setValue(v, false); }
    void setValue(float v, bool animated);
    float minimumValue() const { return min_; }
    void setMinimumValue(float v);
    float maximumValue() const { return max_; }
    void setMaximumValue(float v);
    // Continuous sliders report every move; others only when the finger lifts.
    bool isContinuous() const { return continuous_; }
    void setContinuous(bool on) { continuous_ = on; }

    Color minimumTrackTintColor() const { return minTint_; }
    void setMinimumTrackTintColor(Color c);
    Color maximumTrackTintColor() const { return maxTint_; }
    void setMaximumTrackTintColor(Color c);
    Color thumbTintColor() const { return thumbTint_; }
    void setThumbTintColor(Color c);
    void setThumbImage(std::shared_ptr<Image> img, unsigned state = ControlStateNormal);
    std::shared_ptr<Image> thumbImageForState(unsigned state) const;

    // An upright slider runs from its minimum at the bottom to its maximum at the top, as a
    // horizontal one turned a quarter of a turn to the left.
    bool isVertical() const { return vertical_; }
    void setVertical(bool on);

    // Geometry in the slider's coordinates.
    Rect trackRect() const;
    Rect thumbRect() const;
    float valueAtPoint(Point p) const;

    Size intrinsicContentSize() const override { return vertical_ ? Size{kHeight, -1} : Size{-1, kHeight}; }
    void draw(cairo_t* cr) override;
    void touchesBegan(const std::vector<Touch>& touches) override;
    void touchesMoved(const std::vector<Touch>& touches) override;
    void touchesEnded(const std::vector<Touch>& touches) override;
    void touchesCancelled(const std::vector<Touch>& touches) override;
    // A drag that starts on the slider moves its thumb: pans of its ancestors leave it alone.
    bool blocksAncestorGesture(const GestureRecognizer& g) const override;

  protected:
    Slider();
    explicit Slider(Rect frame);
    friend class View;

  private:
    Size thumbSize() const;
    double trackLength() const;
    double along(Point p) const; // distance from the minimum end of the track
    void trackTo(Point p);

    float value_ = 0;
    float min_ = 0;
    float max_ = 1;
    bool continuous_ = true;
    Color minTint_ = Color::rgba(0, 0.478, 1);
    Color maxTint_ = Color::rgb255(183, 183, 183);
    Color thumbTint_ = Color::white();
    std::shared_ptr<Image> thumbImage_;
    std::shared_ptr<Image> thumbImageHighlighted_;
    bool vertical_ = false;
    double grabOffset_ = 0; // finger minus thumb centre along the track when the drag began
    bool sliding_ = false;
};

} // namespace platform::ui
