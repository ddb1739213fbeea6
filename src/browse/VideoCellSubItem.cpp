/*
 * Builds one poster tile. setupItem runs from didCreate and makes the poster, the title and the
 * overlay label, with the overlay inside the poster. placeItem must follow with the poster height,
 * because it adds the constraints that use those views.
 */
#include "browse/VideoCellSubItem.h"

#include "browse/LineLabel.h"
#include "platform/ui/LayoutConstraint.h"

using namespace platform::ui;

void VideoCellSubItem::setupItem() {
    img_poster_ = View::newAutoLayoutView<ImageView>();
    lb_title_ = View::newAutoLayoutView<LineLabel>();
    lb_title_->setFont(Font::systemFontOfSize(13));
    lb_title_->setTextColor(Color::rgb255(68, 68, 68));
    lb_sub_title_ = View::newAutoLayoutView<Label>();
    lb_sub_title_->setFont(Font::systemFontOfSize(12));
    lb_sub_title_->setTextColor(Color::white());
    addSubview(img_poster_);
    addSubview(lb_title_);
    img_poster_->addSubview(lb_sub_title_);
}

void VideoCellSubItem::placeItem(double imageHeight) {
    const LayoutViews views{{"item_img_poster", img_poster_}, {"item_title", lb_title_}};
    const LayoutMetrics metrics{{"imageHeight", imageHeight}, {"kPadding", kPadding}};
    // The vertical chain gives a height of poster + 5 + 14 + 3, that is imageHeight + 22. This
    // matches the tile height that VideoCell fixes.
    for (const char* format :
         {"|[item_img_poster]|", "V:|[item_img_poster(==imageHeight)]-kPadding-[item_title(==14)]-3-|",
          "|-3-[item_title]|"})
        addConstraints(
            LayoutConstraint::constraintsWithVisualFormat(format, LayoutFormatNone, metrics, views));
    const LayoutViews overlay{{"item_sub_title", lb_sub_title_}};
    // The overlay spans the full poster width and sits as a 24-high strip at the poster's bottom
    // edge.
    for (const char* format : {"|[item_sub_title]|", "V:[item_sub_title(==24)]|"})
        img_poster_->addConstraints(
            LayoutConstraint::constraintsWithVisualFormat(format, LayoutFormatNone, {}, overlay));
}
