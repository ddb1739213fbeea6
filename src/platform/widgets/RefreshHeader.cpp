/*
 * attach() makes the header, places it kHeight above the scroll view's content and subscribes to
 * the scroll view's events. Drags move the state between Idle and Pulling. A release past the
 * threshold, or a call to beginRefreshing(), moves it to Refreshing and runs the action.
 * endRefreshing() stores the time and returns to Idle. setState() is the one place that changes
 * the text, the spinner and the scroll view's top inset, so the inset is kHeight larger exactly
 * while refreshing. The scroll view is reached through a raw pointer only while its weak reference
 * has not expired.
 */
#include "platform/widgets/RefreshHeader.h"

#include <cairo.h>
#include <ctime>

#include "platform/foundation/Format.h"
#include "platform/foundation/UserDefaults.h"

namespace platform::widgets {

using ui::Rect;

RefreshHeader::RefreshHeader() {
    status_ = View::make<ui::Label>();
    updated_ = View::make<ui::Label>();
    for (auto& l : {status_, updated_}) {
        l->setTextAlignment(ui::TextAlignment::Center);
        l->setTextColor(ui::Color::rgb255(87, 108, 137));
    }
    status_->setFont(ui::Font::boldSystemFontOfSize(13));
    updated_->setFont(ui::Font::systemFontOfSize(12));
    spinner_ = View::make<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::Gray);
    status_->setText(kIdleText);
    // The header ignores touches, so drags over it reach the scroll view.
    setUserInteractionEnabled(false);
}

void RefreshHeader::didCreate() {
    addSubview(status_);
    addSubview(updated_);
    addSubview(spinner_);
}

std::shared_ptr<RefreshHeader> RefreshHeader::attach(ui::ScrollView& scrollView, std::function<void()> action,
                                                     std::string dateKey) {
    auto h = View::make<RefreshHeader>();
    h->scrollView_ = &scrollView;
    h->scrollViewRef_ = scrollView.weak_from_this();
    // Each event first syncs the header's width with the scroll view's bounds, then dispatches the
    // event.
    h->scrolling_ = scrollView.observe([self = h.get()](ui::ScrollView& sv, ui::ScrollViewEvent e) {
        // A list laid out by constraints gets its width after the header was attached.
        if (self->frame().width() != sv.bounds().width())
            self->setFrame(Rect(0, -kHeight, sv.bounds().width(), kHeight));
        if (e == ui::ScrollViewEvent::DidScroll)
            self->scrollViewDidScroll(sv);
        else if (e == ui::ScrollViewEvent::DidEndDragging)
            self->scrollViewDidEndDragging(sv);
    });
    h->action_ = std::move(action);
    h->dateKey_ = std::move(dateKey);
    // y = -kHeight places the header in the area revealed when the content is pulled below its
    // top. The width may still be 0 here; the observer corrects it.
    h->setFrame(Rect(0, -kHeight, scrollView.frame().width(), kHeight));
    scrollView.addSubview(h);
    h->showLastUpdated();
    return h;
}

RefreshHeader::~RefreshHeader() = default;

// Compares year and day of year in local time. 23:50 yesterday gives "MM-dd HH:mm", while Dec 31
// seen on Jan 1 gives the full year.
std::string RefreshHeader::lastUpdatedText(double then, double now) {
    auto localParts = [](double t) {
        std::time_t tt = static_cast<std::time_t>(t);
        std::tm tm{};
        localtime_r(&tt, &tm);
        return tm;
    };
    std::tm a = localParts(then), b = localParts(now);
    std::string when;
    if (a.tm_year == b.tm_year && a.tm_yday == b.tm_yday)
        when = "今天 " + dateText(then, "HH:mm");
    else if (a.tm_year == b.tm_year)
        when = dateText(then, "MM-dd HH:mm");
    else
        when = dateText(then, "yyyy-MM-dd HH:mm");
    return "最后更新：" + when;
}

void RefreshHeader::showLastUpdated() {
    auto stored = UserDefaults::standard().objectForKey(dateKey_);
    // A missing key or a non-number value leaves the line empty rather than showing a date.
    if (stored && stored->is_number())
        updated_->setText(lastUpdatedText(stored->get<double>(), epochNow()));
    else
        updated_->setText("");
}

void RefreshHeader::setState(State s) {
    // The early return matters because the inset change below is not idempotent: entering
    // Refreshing twice would add kHeight twice.
    if (s == state_) return;
    State old = state_;
    state_ = s;
    // Indexed by the enum's order: Idle, Pulling, Refreshing.
    static const char* texts[] = {kIdleText, kPullingText, kRefreshingText};
    status_->setText(texts[static_cast<int>(s)]);
    if (s == State::Refreshing)
        spinner_->startAnimating();
    else
        spinner_->stopAnimating();
    if (scrollView_ && !scrollViewRef_.expired()) {
        ui::EdgeInsets in = scrollView_->contentInset();
        // A top inset of 64 becomes 124 while refreshing and 64 again afterwards, which keeps the
        // header visible while the action runs.
        if (s == State::Refreshing)
            in.top += kHeight;
        else if (old == State::Refreshing)
            in.top -= kHeight;
        scrollView_->setContentInset(in);
    }
    setNeedsDisplay();
}

void RefreshHeader::beginRefreshing() {
    if (state_ == State::Refreshing) return;
    setState(State::Refreshing);
    // Started from code, the list opens to show the header; pulled open, it settles there itself.
    if (scrollView_ && !scrollViewRef_.expired()) {
        ui::Point o = scrollView_->contentOffset();
        double top = scrollView_->minContentOffset().y;
        if (o.y > top) scrollView_->setContentOffset({o.x, top}, true);
    }
    // The action runs after the state and inset change, so it sees isRefreshing() as true.
    if (action_) action_();
}

void RefreshHeader::endRefreshing() {
    // A load that no pull started (a page's first load) has no refresh to end.
    if (state_ != State::Refreshing) return;
    // Seconds since 1970 under dateKey_, read back by showLastUpdated().
    UserDefaults::standard().setDouble(dateKey_, epochNow());
    showLastUpdated();
    setState(State::Idle);
    // The list closes over the header, unless a finger holds it.
    auto sv = scrollViewRef_.lock();
    // The lock keeps the scroll view alive while it is used through scrollView_ below.
    if (!sv || scrollView_->isDragging()) return;
    ui::Point o = scrollView_->contentOffset();
    double top = scrollView_->minContentOffset().y;
    // setState() has already removed kHeight of inset; the offset animates back to the new resting
    // top.
    if (o.y < top) scrollView_->setContentOffset({o.x, top}, true);
}

void RefreshHeader::scrollViewDidScroll(ui::ScrollView& sv) {
    // Scrolling that is not a drag, and any scrolling during a refresh, leaves the state as it is.
    if (state_ == State::Refreshing || !sv.isDragging()) return;
    // How far the content is pulled down past its resting top.
    double pulled = -(sv.contentOffset().y + sv.contentInset().top);
    // With a top inset of 0, an offset of -70 gives pulled = 70 > 65, so Pulling; back at -60 it
    // returns to Idle.
    setState(pulled > kHeight + 5 ? State::Pulling : State::Idle);
}

void RefreshHeader::scrollViewDidEndDragging(ui::ScrollView& sv) {
    double pulled = -(sv.contentOffset().y + sv.contentInset().top);
    // Also refreshes when the state is still Idle at release but the distance is already past the
    // threshold.
    if (state_ == State::Pulling || (state_ == State::Idle && pulled > kHeight + 5)) beginRefreshing();
}

void RefreshHeader::layoutSubviews() {
    View::layoutSubviews();
    Rect b = bounds();
    // The labels sit at the header's bottom, the part that a pull reveals first.
    status_->setFrame(Rect(0, b.height() - 48, b.width(), 20));
    updated_->setFrame(Rect(0, b.height() - 30, b.width(), 20));
    // The spinner's centre (width/2 - 80, height - 30) matches the arrow's centre in draw(), so
    // the spinner takes the arrow's place.
    spinner_->setFrame(Rect(b.width() / 2 - 90, b.height() - 40, 20, 20));
}

void RefreshHeader::draw(cairo_t* cr) {
    // While refreshing, the spinner replaces the arrow.
    if (state_ == State::Refreshing) return;
    // The arrow beside the text: down while pulling, up once releasing would refresh.
    Rect b = bounds();
    double cx = b.width() / 2 - 80, cy = b.height() - 30;
    cairo_translate(cr, cx, cy);
    // The path is drawn around the translated origin, 24 long with its head at +y; rotating by π
    // turns it to point up.
    if (state_ == State::Pulling) cairo_rotate(cr, M_PI);
    cairo_set_source_rgb(cr, 87 / 255.0, 108 / 255.0, 137 / 255.0);
    cairo_set_line_width(cr, 2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, 0, -12);
    cairo_line_to(cr, 0, 12);
    cairo_move_to(cr, -6, 6);
    cairo_line_to(cr, 0, 12);
    cairo_line_to(cr, 6, 6);
    cairo_stroke(cr);
}

} // namespace platform::widgets
