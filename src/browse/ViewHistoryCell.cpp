/*
 * Builds a viewing-history row. initWithStyle calls cellSetup, which stacks a title and a
 * description label within 15-point margins. valueForCell fills both labels from a VideoHistory
 * record through titleText and descText, which are static so that their text can be built without
 * a cell.
 */
#include "browse/ViewHistoryCell.h"

#include "core/CommonFunction.h"
#include "platform/ui/Application.h"
#include "platform/ui/LayoutConstraint.h"

using namespace platform::ui;

std::shared_ptr<ViewHistoryCell> ViewHistoryCell::initWithStyle(TableViewCellStyle style,
                                                                const std::string& reuseIdentifier) {
    auto cell = View::make<ViewHistoryCell>(style, reuseIdentifier);
    cell->cellSetup();
    return cell;
}

void ViewHistoryCell::cellSetup() {
    setBackgroundColor(Color::white());
    // The screen width less the two 15-point margins, used as the wrapping width of both labels.
    const double width = Screen::mainScreen().uprightWidth() - 30;
    lb_title_ = View::newAutoLayoutView<Label>();
    lb_title_->setTextColor(Color::rgb255(68, 68, 68));
    lb_title_->setFont(Font::systemFontOfSize(14));
    lb_title_->setPreferredMaxLayoutWidth(width);
    lb_desc_ = View::newAutoLayoutView<Label>();
    lb_desc_->setTextColor(Color::rgb255(102, 102, 102));
    lb_desc_->setFont(Font::systemFontOfSize(13));
    lb_desc_->setPreferredMaxLayoutWidth(width);
    contentView()->addSubview(lb_title_);
    contentView()->addSubview(lb_desc_);
    const LayoutViews views{{"lb_title", lb_title_}, {"lb_desc", lb_desc_}};
    const LayoutMetrics metrics{{"kPadding", 15}};
    contentView()->addConstraints(LayoutConstraint::constraintsWithVisualFormat(
        "|-kPadding-[lb_title]-kPadding-|", LayoutFormatNone, metrics, views));
    contentView()->addConstraints(LayoutConstraint::constraintsWithVisualFormat(
        "V:|-10-[lb_title(==15)]-5-[lb_desc(==14)]", AlignAllLeading | AlignAllTrailing, metrics, views));
}

std::string ViewHistoryCell::titleText(const VideoHistory& record) {
    const std::string numberTitle = record.numberTitle().value_or("");
    // A purely numeric episode such as "12" becomes "第12集"; any other text is used as is. The
    // title is always followed by a space, even when the episode is empty.
    const std::string episode = CommonFunction::isPureInt(numberTitle) ? "第" + numberTitle + "集" : numberTitle;
    return record.videoTitle().value_or("") + " " + episode;
}

std::string ViewHistoryCell::descText(const VideoHistory& record) {
    const std::string source = record.isLocal() ? "本地" : "在线";
    // A positive playtime shows the position reached through intervalHuman. Zero or less counts as
    // finished.
    if (record.playtime() > 0) return "[" + source + "] 观看至" + CommonFunction::intervalHuman(record.playtime());
    return "[" + source + "] 观看完成";
}

void ViewHistoryCell::valueForCell(const VideoHistory& record) {
    lb_title_->setText(titleText(record));
    lb_desc_->setText(descText(record));
}
