/*
 * Manages the load-more footer. The footer is a screen-wide strip 40 points tall, and its spinner
 * is centred in it; both are made lazily. scrolling starts a load, and endLoading ends it by
 * swapping the footer back to an empty view.
 */
#include "frame/TableViewLoadMore.h"

#include "platform/ui/Application.h"

using platform::ui::Rect;

platform::ui::View& TableViewLoadMore::footerView() {
    if (!footerView_)
        footerView_ =
            platform::ui::View::make(Rect(0, 0, platform::ui::Screen::mainScreen().uprightWidth(), 40));
    return *footerView_;
}

platform::ui::ActivityIndicatorView& TableViewLoadMore::activityView() {
    if (!activityView_) {
        activityView_ = platform::ui::View::make<platform::ui::ActivityIndicatorView>(
            platform::ui::ActivityIndicatorViewStyle::Gray);
        Rect f = footerView().frame();
        activityView_->setCenter({f.width() / 2, f.height() / 2});
    }
    return *activityView_;
}

void TableViewLoadMore::scrolling(platform::ui::ScrollView& sv) {
    // While a page is loading, or while loading is off, scrolling does nothing.
    if (loading_ || !allowLoad_) return;
    // Single precision, as the list's own arithmetic: 10.0 points past the end is not enough.
    float reach = float(sv.contentOffset().y) + float(sv.frame().height()) - float(sv.contentInset().bottom);
    // Example: with content 1000 points tall, a 600-point frame and no bottom inset, the offset
    // must pass 410 before a load starts.
    if (!(reach > float(sv.contentSize().height) + 10.0f)) return;
    activityView();
    // The spinner is added to the footer only once, on the first load.
    if (activityView_->superview() != footerView_.get()) footerView_->addSubview(activityView_);
    activityView_->startAnimating();
    if (tableView_) tableView_->setTableFooterView(footerView_);
    // loading_ is set even when the target is gone or there is no action, so no new load starts
    // until endLoading.
    loading_ = true;
    if (auto target = loadTarget_.lock(); target && loadMoreAction_) loadMoreAction_();
}

void TableViewLoadMore::endLoading() {
    if (activityView_) activityView_->stopAnimating();
    loading_ = false;
    // An empty footer takes the spinner's place.
    if (tableView_) tableView_->setTableFooterView(platform::ui::View::make(Rect(0, 0, 0, 0)));
}

// Example: 10 current rows and a count of 3 give rows 10, 11 and 12 of section 0.
std::vector<platform::ui::IndexPath> TableViewLoadMore::insertionPaths(int currentRows, int count) {
    std::vector<platform::ui::IndexPath> paths;
    for (int i = 0; i < count; ++i)
        paths.push_back(platform::ui::IndexPath::forRow(currentRows + i, 0));
    return paths;
}
