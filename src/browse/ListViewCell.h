// The 100-point list row of the favourites and the search results: poster, title with its year,
// a star bar with the rating text, and the tags (or, for a search result without tags, the
// introduction) in up to two lines.
#pragma once
#include <memory>
#include <string>

#include "platform/foundation/Json.h"

#include "core/VideoFavorite.h"
#include "frame/BaseTableViewCell.h"
#include "frame/StarLabel.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

class ListViewCell : public BaseTableViewCell {
  public:
    std::string className() const override { return "ListViewCell"; }
    static constexpr double kHeight = 100;

    static std::shared_ptr<ListViewCell> initWithStyle(platform::ui::TableViewCellStyle style,
                                                       const std::string& reuseIdentifier);
    static double customHeightForCell() { return kHeight; }
    void cellsetup();
    // A title as the search answers it.
    void valueForCell(const platform::Json& dic);
    void valueForCell2(const VideoFavorite& favorite);

    // The texts of a row, apart from the views: "title (year)", the rating text.
    static std::string titleText(const std::string& title, const std::string& year);
    static std::string ratingText(const std::string& rating, const std::string& ratingCount);

    std::shared_ptr<platform::ui::ImageView> img_poster() const { return img_poster_; }
    std::shared_ptr<platform::ui::Label> lb_title() const { return lb_title_; }
    std::shared_ptr<platform::ui::Label> lb_rating_tip() const { return lb_rating_tip_; }
    std::shared_ptr<platform::ui::Label> lb_rating_tip2() const { return lb_rating_tip2_; }
    std::shared_ptr<platform::ui::Label> lb_intro() const { return lb_intro_; }
    std::shared_ptr<StarLabel> starLabel() const { return starLabel_; }

  protected:
    ListViewCell(platform::ui::TableViewCellStyle style, std::string reuseIdentifier)
        : BaseTableViewCell(style, std::move(reuseIdentifier)) {}
    friend class platform::ui::View;

  private:
    void fill(const std::string& title, const std::string& year, const std::string& poster,
              const std::string& intro, const std::string& rating, const std::string& ratingCount);

    std::shared_ptr<platform::ui::ImageView> img_poster_;
    std::shared_ptr<platform::ui::Label> lb_title_;
    std::shared_ptr<platform::ui::Label> lb_rating_tip_;
    std::shared_ptr<platform::ui::Label> lb_rating_tip2_;
    std::shared_ptr<platform::ui::Label> lb_intro_;
    std::shared_ptr<StarLabel> starLabel_;
};
