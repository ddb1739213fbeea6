// The loading and toast overlay: a dark rounded box in the middle of its frame with a spinner
// (indeterminate mode) or nothing (text mode) above a label, optionally over a dimmed backdrop.
// Shows and hides with a fade, can hide itself after a delay and remove itself from its parent
// when hidden. With user interaction off, touches pass through it to the views below.
#pragma once
#include <memory>
#include <string>

#include "platform/foundation/Timer.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace platform::widgets {

enum class HudMode { Indeterminate, Text };

class ProgressHud : public ui::View {
  public:
    std::string className() const override { return "ProgressHud"; }
    static constexpr double kFadeDuration = 0.3;

    HudMode mode() const { return mode_; }
    void setMode(HudMode m);
    std::string labelText() const { return label_->text(); }
    void setLabelText(const std::string& text);
    bool dimBackground() const { return dim_; }
    void setDimBackground(bool on);
    bool removeFromSuperViewOnHide() const { return removeOnHide_; }
    void setRemoveFromSuperViewOnHide(bool on) { removeOnHide_ = on; }
    // Marks the overlay as standing for work in progress (a busy screen); shown or not alike.
    bool taskInProgress() const { return busy_; }
    void setTaskInProgress(bool on) { busy_ = on; }

    void show(bool animated);
    void hide(bool animated);
    // Hides after `delay` seconds on the clock; a show() in between cancels it.
    void hide(bool animated, double delay);
    bool isShowing() const { return showing_; }

    ui::Label& label() { return *label_; }
    ui::ActivityIndicatorView& spinner() { return *spinner_; }
    // The dark box, in the overlay's coordinates.
    ui::Rect boxFrame() const { return box_; }

    void layoutSubviews() override;
    void draw(cairo_t* cr) override;
    ~ProgressHud() override;

  protected:
    ProgressHud();
    explicit ProgressHud(ui::Rect frame);
    friend class ui::View;
    void didCreate() override;

  private:
    void finishHide();
    HudMode mode_ = HudMode::Indeterminate;
    bool dim_ = false;
    bool removeOnHide_ = false;
    bool busy_ = false;
    bool showing_ = false;
    platform::OneShotTimer delayedHide_; // a show() or another hide cancels it
    platform::OneShotTimer fadeEnd_;     // the end of a fade out
    ui::Rect box_;
    std::shared_ptr<ui::Label> label_;
    std::shared_ptr<ui::ActivityIndicatorView> spinner_;
};

} // namespace platform::widgets
