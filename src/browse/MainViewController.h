// The root screen: the logo and the search, local-library and settings buttons in the navigation
// bar, a row of channel tabs under it and one horizontally paged area with a page per channel
// (the home page first). Pages perform "toDetail" on this screen with the title's id; the
// search button opens the search with its keyboard raised.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Json.h"

#include "browse/HomeViewController.h"
#include "frame/BaseViewController.h"
#include "frame/Handovers.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"
#include "platform/widgets/SegmentedControl.h"

class MainViewController : public BaseViewController, public platform::ui::ScrollViewDelegate {
  public:
    std::string className() const override { return "MainViewController"; }
    static constexpr double kTabRowHeight = 40;
    static constexpr double kNavButtonSize = 22;
    static constexpr double kNavButtonSpacing = 20;
    static constexpr double kPagesDelay = 0.1;
    enum NavButtonTag { kSearchTag = 1, kLocalTag = 2, kMoreTag = 3 };

    // Makes the page of a channel after the first, given its list address (none when the
    // channel names none); its view must not be loaded here.
    using ChannelPageFactory =
        std::function<std::shared_ptr<BaseViewController>(const std::optional<std::string>& apiUrl)>;
    static void setChannelPageFactory(ChannelPageFactory factory);

    ~MainViewController() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewSetup();
    void subVC();
    float viewControllerHeight();
    void segmentedControlChangedValue(platform::widgets::SegmentedControl& control);
    void changeShowViewController();
    void navButtonEvent(platform::ui::Button& button);
    void scrollViewDidEndScrollingAnimation(platform::ui::ScrollView& scrollView) override;
    void scrollViewDidEndDecelerating(platform::ui::ScrollView& scrollView) override;

    std::shared_ptr<BaseViewController> currentVC() const { return currentVC_; }
    std::uint64_t currentPageIndex() const { return currentPageIndex_; }
    const platform::Json& channels() const { return channels_; }
    const std::map<std::uint64_t, std::shared_ptr<BaseViewController>>& loadedViewControlers() const {
        return loadedViewControlers_;
    }
    std::shared_ptr<HomeViewController> homeVC() const { return homeVC_; }
    std::shared_ptr<platform::widgets::SegmentedControl> seg_control() const { return seg_control_; }
    void setSeg_control(std::shared_ptr<platform::widgets::SegmentedControl> s) {
        seg_control_ = std::move(s);
    }
    std::shared_ptr<platform::ui::ScrollView> scrollview_main() const { return scrollview_main_; }
    void setScrollview_main(std::shared_ptr<platform::ui::ScrollView> s) { scrollview_main_ = std::move(s); }

  private:
    std::shared_ptr<BaseViewController> currentVC_;
    std::uint64_t currentPageIndex_ = 0;
    platform::Json channels_ = platform::Json::array();
    std::map<std::uint64_t, std::shared_ptr<BaseViewController>> loadedViewControlers_;
    std::shared_ptr<HomeViewController> homeVC_;
    std::shared_ptr<platform::widgets::SegmentedControl> seg_control_;
    std::shared_ptr<platform::ui::ScrollView> scrollview_main_;
    platform::OneShotTimer pagesTimer_; // builds the pages shortly after the view loads
};
