// The spinning activity indicator: spokes that turn while animating; hidden while stopped unless
// told otherwise.
#pragma once
#include <memory>

#include "platform/foundation/Timer.h"
#include "platform/ui/View.h"

namespace platform::ui {

enum class ActivityIndicatorViewStyle { WhiteLarge, White, Gray };

class ActivityIndicatorView : public View {
  public:
    std::string className() const override { return "ActivityIndicatorView"; }
    // One step of the turn (a twelfth of a circle) per this many seconds.
    static constexpr double kStepInterval = 1.0 / 12;

    ActivityIndicatorViewStyle style() const { return style_; }
    void setActivityIndicatorViewStyle(ActivityIndicatorViewStyle s);
    Color color() const { return color_; }
    void setColor(Color c);
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool on);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }
    // Which spoke is brightest now (0..11); moves on while animating.
    int phase() const { return phase_; }

    Size intrinsicContentSize() const override;
    Size sizeThatFits(Size) const override { return intrinsicContentSize(); }
    void draw(cairo_t* cr) override;
    ~ActivityIndicatorView() override;

  protected:
    ActivityIndicatorView();
    explicit ActivityIndicatorView(ActivityIndicatorViewStyle style);
    friend class View;

  private:
    ActivityIndicatorViewStyle style_ = ActivityIndicatorViewStyle::White;
    Color color_ = Color::white();
    bool hidesWhenStopped_ = true;
    bool animating_ = false;
    int phase_ = 0;
    platform::RepeatingTimer timer_;
};

} // namespace platform::ui
