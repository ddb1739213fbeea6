// The pull-to-refresh header of a list: it sits above the content of a scroll view and shows
// "下拉刷新" while pulled, "释放更新" once releasing would refresh and "加载中..." while refreshing,
// with the time of the last refresh below, kept in the user defaults under the list's key.
// It follows the scroll view's dragging through the view's observers.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"

namespace platform::widgets {

class RefreshHeader : public ui::View {
  public:
    std::string className() const override { return "RefreshHeader"; }
    enum class State { Idle, Pulling, Refreshing };
    static constexpr double kHeight = 60;

    static constexpr const char* kIdleText = "下拉刷新";
    static constexpr const char* kPullingText = "释放更新";
    static constexpr const char* kRefreshingText = "加载中...";

    // Adds a header above the scroll view's content. `action` runs when a refresh begins.
    static std::shared_ptr<RefreshHeader> attach(ui::ScrollView& scrollView, std::function<void()> action,
                                                 std::string dateKey);

    State state() const { return state_; }
    bool isRefreshing() const { return state_ == State::Refreshing; }
    void beginRefreshing();
    // Ends a running refresh: stores its time, goes back to idle and closes the header. Does
    // nothing when no refresh runs.
    void endRefreshing();

    // What it does when the list scrolls and when the finger lets go.
    void scrollViewDidScroll(ui::ScrollView& sv);
    void scrollViewDidEndDragging(ui::ScrollView& sv);
    ~RefreshHeader() override;

    ui::Label& statusLabel() { return *status_; }
    ui::Label& lastUpdatedLabel() { return *updated_; }
    const std::string& dateKey() const { return dateKey_; }

    // "最后更新：" with "今天 HH:mm" on the day of `now`, "MM-dd HH:mm" earlier in its year, else
    // "yyyy-MM-dd HH:mm" (local time; seconds since 1970).
    static std::string lastUpdatedText(double then, double now);

    void layoutSubviews() override;
    void draw(cairo_t* cr) override;

  protected:
    RefreshHeader();
    friend class ui::View;
    void didCreate() override;

  private:
    void setState(State s);
    void showLastUpdated();
    ui::ScrollView* scrollView_ = nullptr; // valid while scrollViewRef_ lives
    std::weak_ptr<ui::View> scrollViewRef_;
    Subscription scrolling_;
    std::function<void()> action_;
    std::string dateKey_;
    State state_ = State::Idle;
    std::shared_ptr<ui::Label> status_;
    std::shared_ptr<ui::Label> updated_;
    std::shared_ptr<ui::ActivityIndicatorView> spinner_;
};

} // namespace platform::widgets
