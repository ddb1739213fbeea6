/*
 * Builds and fills the list row. initWithStyle creates the cell and runs cellsetup once. cellsetup
 * makes the poster, title, rating and intro views and lays them out with visual-format
 * constraints. valueForCell and valueForCell2 read their source's fields, turn absent ones into
 * empty strings and pass them to fill. fill sets the texts, the poster image and the star value.
 * titleText and ratingText build the texts without touching any view.
 */
#include "browse/ListViewCell.h"

#include <cstdlib>

#include "core/VideoInfo.h"
#include "platform/images/ImageLoader.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayoutConstraint.h"

using namespace platform::ui;

namespace {

std::shared_ptr<Label> label(Color color, const Font& font) {
    auto l = View::newAutoLayoutView<Label>();
    l->setTextColor(color);
    l->setFont(font);
    return l;
}

// strtol reads leading digits and gives 0 for text that starts with none, so an empty or
// non-numeric year counts as no year, while "1994abc" gives 1994.
long integerValue(const std::string& text) {
    return std::strtol(text.c_str(), nullptr, 10);
}

} // namespace

// fill dereferences the views that cellsetup creates, so a cell must go through this before any
// fill.
std::shared_ptr<ListViewCell> ListViewCell::initWithStyle(TableViewCellStyle style, const std::string& reuseIdentifier) {
    auto cell = View::make<ListViewCell>(style, reuseIdentifier);
    cell->cellsetup();
    return cell;
}

void ListViewCell::cellsetup() {
    // Both wrapping labels get the upright screen width less 120 points as their preferred
    // maximum, e.g. 375 - 120 = 255 on a 375-point screen.
    const double textWidth = Screen::mainScreen().uprightWidth() - 120;
    img_poster_ = View::newAutoLayoutView<ImageView>();
    lb_title_ = label(Color::rgb255(68, 68, 68), Font::boldSystemFontOfSize(15));
    lb_title_->setPreferredMaxLayoutWidth(textWidth);
    lb_title_->setLineBreakMode(LineBreakMode::TruncatingMiddle);
    lb_rating_tip_ = label(Color::rgb255(102, 102, 102), Font::systemFontOfSize(14));
    lb_rating_tip_->setText("评分:");
    starLabel_ = View::newAutoLayoutView<StarLabel>();
    lb_rating_tip2_ = label(Color::rgb255(153, 153, 153), Font::systemFontOfSize(14));
    lb_intro_ = label(Color::rgb255(153, 153, 153), Font::systemFontOfSize(14));
    lb_intro_->setNumberOfLines(2);
    lb_intro_->setPreferredMaxLayoutWidth(textWidth);
    setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);

    auto& content = *contentView();
    for (const auto& v : std::initializer_list<std::shared_ptr<View>>{img_poster_, lb_title_, lb_rating_tip_,
                                                                      starLabel_, lb_rating_tip2_, lb_intro_})
        content.addSubview(v);
    const LayoutViews views{{"img_poster", img_poster_},     {"lb_title", lb_title_},
                            {"lb_rating_tip", lb_rating_tip_}, {"starLabel", starLabel_},
                            {"lb_rating_tip2", lb_rating_tip2_}, {"lb_intro", lb_intro_}};
    // With these metrics the poster is 80 tall with 10 above and below, so the row needs 80 + 2 ×
    // 10 = 100 points, matching kHeight.
    const LayoutMetrics metrics{{"l_space", 15}, {"r_space", 30}, {"poster_w", 60}, {"poster_h", 80}, {"v_space", 10}};
    auto add = [&](const char* format, LayoutFormatOptions options) {
        content.addConstraints(LayoutConstraint::constraintsWithVisualFormat(format, options, metrics, views));
    };
    add("|-l_space-[img_poster(==poster_w)]-[lb_title]-r_space-|", LayoutFormatNone);
    add("V:|-v_space-[img_poster(==poster_h)]-v_space-|", LayoutFormatNone);
    // The title, the rating tip and the intro stack in one column on the title's leading edge, 5
    // points apart.
    add("V:|-v_space-[lb_title]-5-[lb_rating_tip]-5-[lb_intro]", AlignAllLeading);
    // The rating text may run into the right margin, up to the disclosure indicator: on a phone
    // the margin leaves 66 points, and "5.8 (2470人评)" needs about 96.
    add("[lb_rating_tip(==38)][starLabel(==62)]-4-[lb_rating_tip2]-(>=0)-|", AlignAllTop | AlignAllBottom);
    // Ends the intro where the title ends, so both wrap within the same column, left of the
    // 30-point right margin.
    content.addConstraint(LayoutConstraint::constraintWithItem(lb_intro_, LayoutAttribute::Trailing,
                                                               LayoutRelation::Equal, lb_title_,
                                                               LayoutAttribute::Trailing, 1, 0));
}

std::string ListViewCell::titleText(const std::string& title, const std::string& year) {
    // A year of 0 or less, or one that is not a number, leaves the title bare: ("Alien", "1979")
    // gives "Alien (1979)" and ("Alien", "") gives "Alien".
    return integerValue(year) >= 1 ? title + " (" + year + ")" : title;
}

std::string ListViewCell::ratingText(const std::string& rating, const std::string& ratingCount) {
    // A rating without its count reads as rated by 0 people, as on the detail screen.
    if (rating.empty()) return "(暂无评分)";
    // ("5.8", "2470") gives "5.8 (2470人评)" and ("5.8", "") gives "5.8 (0人评)".
    return rating + " (" + (ratingCount.empty() ? std::string("0") : ratingCount) + "人评)";
}

void ListViewCell::fill(const std::string& title, const std::string& year, const std::string& poster,
                        const std::string& intro, const std::string& rating, const std::string& ratingCount) {
    lb_title_->setText(titleText(title, year));
    // The poster address goes to the shared loader together with the placeholder image.
    platform::images::ImageLoader::shared().setImage(img_poster_, poster, Image::named("poster_placeholder"));
    lb_intro_->setText(intro);
    // An empty rating gives 0 stars, and so does text that strtod cannot read as a number.
    starLabel_->setStar(rating.empty() ? 0 : std::strtod(rating.c_str(), nullptr));
    lb_rating_tip2_->setText(ratingText(rating, ratingCount));
}

void ListViewCell::valueForCell(const platform::Json& dic) {
    auto info = VideoInfo::initWithDic(dic);
    // Any tags take the intro line; only a result without tags shows its introduction there.
    const std::string tags = info->tagStr().value_or("");
    fill(info->title().value_or(""), info->year().value_or(""), info->poster().value_or(""),
         tags.empty() ? info->intro().value_or("") : tags, info->rating().value_or(""),
         info->rating_count().value_or(""));
}

// A favourite always puts its tags in the intro line and never falls back to an introduction.
void ListViewCell::valueForCell2(const VideoFavorite& favorite) {
    fill(favorite.title().value_or(""), favorite.year().value_or(""), favorite.poster().value_or(""),
         favorite.tagStr().value_or(""), favorite.rating().value_or(""), favorite.rating_count().value_or(""));
}
