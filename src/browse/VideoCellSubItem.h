// One poster tile of a grid row: the poster, the title under it and an overlay text (the latest
// episode, for instance) at the foot of the poster.
#pragma once
#include <cstdint>
#include <limits>
#include <memory>

#include "core/VideoShow.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

class VideoCellSubItem : public platform::ui::View {
  public:
    std::string className() const override { return "VideoCellSubItem"; }
    static constexpr std::uint64_t kNoIndex = std::numeric_limits<std::uint64_t>::max();
    static constexpr double kPadding = 5; // between poster and title
    static constexpr double kTitleHeight = 14;
    static constexpr double kOverlayHeight = 24;

    // Makes the poster and the two labels (done on creation).
    void setupItem();
    // Places them for a poster of that height: title under the poster, overlay at its foot.
    void placeItem(double imageHeight);

    std::shared_ptr<platform::ui::ImageView> img_poster() const { return img_poster_; }
    std::shared_ptr<platform::ui::Label> lb_title() const { return lb_title_; }
    std::shared_ptr<platform::ui::Label> lb_sub_title() const { return lb_sub_title_; }
    std::uint64_t index() const { return index_; }
    void setIndex(std::uint64_t i) { index_ = i; }
    std::shared_ptr<VideoShow> videoShow() const { return videoShow_; }
    void setVideoShow(std::shared_ptr<VideoShow> v) { videoShow_ = std::move(v); }

  protected:
    VideoCellSubItem() = default;
    friend class platform::ui::View;
    void didCreate() override { setupItem(); }

  private:
    std::shared_ptr<platform::ui::ImageView> img_poster_;
    std::shared_ptr<platform::ui::Label> lb_title_;
    std::shared_ptr<platform::ui::Label> lb_sub_title_;
    std::uint64_t index_ = kNoIndex;
    std::shared_ptr<VideoShow> videoShow_;
};
