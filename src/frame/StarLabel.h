// A five-star rating, 62 × 12 points: grey stars with the coloured ones over them, cut to the
// rating's share of the width.
#pragma once
#include <memory>

#include "platform/ui/ImageView.h"

class StarLabel : public platform::ui::View {
  public:
    std::string className() const override { return "StarLabel"; }
    static constexpr double kWidth = 62;
    static constexpr double kHeight = 12;

    void initialize();
    // The rating from 0 to 10.
    void setStar(double rating);

    std::shared_ptr<platform::ui::ImageView> topImg() const { return topImg_; }
    void setTopImg(std::shared_ptr<platform::ui::ImageView> v) { topImg_ = std::move(v); }
    std::shared_ptr<platform::ui::ImageView> maskImg() const { return maskImg_; }
    void setMaskImg(std::shared_ptr<platform::ui::ImageView> v) { maskImg_ = std::move(v); }

  protected:
    StarLabel() = default;
    explicit StarLabel(platform::ui::Rect frame) : View(frame) {}
    friend class platform::ui::View;
    void didCreate() override { initialize(); }

  private:
    std::shared_ptr<platform::ui::ImageView> topImg_;
    std::shared_ptr<platform::ui::ImageView> maskImg_;
};
