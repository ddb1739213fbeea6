/*
 * Builds one row of the poster grid. initVideoCell stores the column count and delegate, then
 * cellsetup derives tile width, poster height and row height from the screen width. It adds col_
 * tiles, each tagged kTagBase + i and pinned by absolute offsets. valueForCell finds the tiles
 * again by tag, resets all of them and then fills them from JSON. Taps go through subItemClick to
 * the delegate.
 */
#include "browse/VideoCell.h"

#include <cmath>

#include "core/VideoShow.h"
#include "platform/images/ImageLoader.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayoutConstraint.h"

using namespace platform::ui;

std::shared_ptr<VideoCell> VideoCell::initVideoCell(const std::string& reuseIdentifier, std::int64_t col,
                                                    std::weak_ptr<VideoCellSubItemDelegate> delegate) {
    auto cell = View::make<VideoCell>(reuseIdentifier);
    // col and delegate must be set before cellsetup, which builds exactly col_ tiles; with col 0
    // it builds none.
    cell->setCol(col);
    cell->setDelegate(std::move(delegate));
    cell->cellsetup();
    return cell;
}

float VideoCell::tileWidth(double screenWidth, std::int64_t col) {
    if (col <= 0) return 0;
    // The row keeps col + 1 gaps of 5. For example, 375 wide with 3 columns gives (375 - 20) / 3 ≈
    // 118.33. A column count of zero or less returns 0 instead of dividing by it.
    return static_cast<float>((screenWidth - (kGap * col + kGap)) / col);
}

float VideoCell::posterHeight(float tileWidth) {
    // The poster is 3 wide by 4 high, rounded down: 118.33 / 0.75 ≈ 157.8, which becomes 157.
    return std::floor(tileWidth / 0.75f);
}

void VideoCell::cellsetup() {
    setSelectionStyle(TableViewCellSelectionStyle::None);
    const double screenWidth = Screen::mainScreen().uprightWidth();
    const float w = tileWidth(screenWidth, col_);
    const float h = posterHeight(w);
    // A tile is h + 22 tall (poster, 5, title 14, 3), which leaves 5 below it. For example, 157 +
    // 27 = 184.
    cellHeight_ = h + 27;
    Rect f = frame();
    setFrame(Rect(f.x(), f.y(), screenWidth, cellHeight_));

    for (std::int64_t i = 0; i < col_; ++i) {
        auto tile = View::newAutoLayoutView<VideoCellSubItem>();
        tile->setTag(kTagBase + static_cast<int>(i));
        // The tap closure holds the cell weakly, so the recognizer does not keep the row alive.
        // shared_from_this needs the cell to be owned by a shared_ptr already, as the one from
        // initVideoCell is.
        std::weak_ptr<VideoCell> weak = std::static_pointer_cast<VideoCell>(shared_from_this());
        tile->addGestureRecognizer(TapGestureRecognizer::create(this, [weak](GestureRecognizer& g) {
            if (auto self = weak.lock()) self->subItemClick(g);
        }));
        addSubview(tile);
        auto tileItem = LayoutItem(tile);
        auto row = LayoutItem(shared_from_this());
        addConstraints({
            LayoutConstraint::constraintWithItem(tileItem, LayoutAttribute::Height, LayoutRelation::Equal, {},
                                                 LayoutAttribute::NotAnAttribute, 1, h + 22),
            LayoutConstraint::constraintWithItem(tileItem, LayoutAttribute::Width, LayoutRelation::Equal, {},
                                                 LayoutAttribute::NotAnAttribute, 1, w),
            LayoutConstraint::constraintWithItem(tileItem, LayoutAttribute::Left, LayoutRelation::Equal, row,
                                                 LayoutAttribute::Left, 1, kGap + i * (w + kGap)),
            LayoutConstraint::constraintWithItem(tileItem, LayoutAttribute::Top, LayoutRelation::Equal, row,
                                                 LayoutAttribute::Top, 1, 0),
        });
        tile->placeItem(h);
    }
}

std::shared_ptr<VideoCellSubItem> VideoCell::item(int i) {
    return std::dynamic_pointer_cast<VideoCellSubItem>(viewWithTag(kTagBase + i));
}

void VideoCell::valueForCell(const platform::Json& tiles) {
    static const auto placeholder = [] { return Image::named("poster_placeholder"); };
    for (std::int64_t i = 0; i < col_; ++i) {
        auto tile = item(static_cast<int>(i));
        // Every tile is cleared first, so a reused row shows nothing left over. Cancelling the
        // image load keeps an earlier download from landing on the new content.
        if (!tile) continue;
        tile->lb_title()->setText("");
        tile->lb_sub_title()->setText("");
        tile->lb_sub_title()->setBackgroundColor(Color::clear());
        platform::images::ImageLoader::shared().cancel(*tile->img_poster());
        tile->img_poster()->setImage(placeholder());
        tile->setIndex(VideoCellSubItem::kNoIndex);
        tile->setVideoShow(nullptr);
        tile->setHidden(true);
    }
    // Anything other than an array leaves every tile hidden.
    if (!tiles.is_array()) return;
    auto shows = VideoShow::arrayWithList(tiles);
    // Extra shows beyond col_ are dropped. With fewer shows than columns, the remaining tiles stay
    // hidden from the reset.
    for (size_t i = 0; shows && i < shows->size() && i < static_cast<size_t>(col_); ++i) {
        const auto& show = (*shows)[i];
        auto tile = item(static_cast<int>(i));
        if (!tile || !show) continue;
        tile->setIndex(i);
        tile->setVideoShow(show);
        tile->lb_title()->setText(show->title().value_or(""));
        const std::string update = show->update_to().value_or("");
        tile->lb_sub_title()->setText(update);
        // The overlay gets its dark backing only when there is text to show.
        tile->lb_sub_title()->setBackgroundColor(update.empty() ? Color::clear() : Color::rgba(0, 0, 0, 0.5));
        platform::images::ImageLoader::shared().setImage(tile->img_poster(), show->poster().value_or(""),
                                                         placeholder());
        tile->setHidden(false);
    }
}

void VideoCell::subItemClick(GestureRecognizer& recognizer) {
    // The tapped tile is the recognizer's view. Nothing is reported if that view is not a tile or
    // the delegate is gone.
    auto* tile = dynamic_cast<VideoCellSubItem*>(recognizer.view());
    auto delegate = delegate_.lock();
    if (tile && delegate) delegate->videoItemDidClick(*tile);
}
