/*
 * Builds the root screen in two steps. viewDidLoad lays out the navigation buttons, the tabs for
 * the app's configured channels and the paged scroll view. A one-shot timer then calls subVC,
 * which creates one child page per channel and places only the home page's view. Picking a tab
 * scrolls the paged area. When scrolling ends, the page under the offset selects its tab, and
 * changeShowViewController adds that page's view the first time it shows. loadedViewControlers_
 * maps page indexes to pages already placed, and currentVC_ holds the page last shown.
 */
#include "browse/MainViewController.h"

#include <algorithm>
#include <cmath>

#include "core/AppState.h"
#include "core/CommonFunction.h"
#include "platform/foundation/MainLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TextMeasure.h"

using namespace platform::ui;
using json = platform::Json;

namespace {

// The factory is a function-local static, built on first use; setChannelPageFactory replaces it in
// place.
MainViewController::ChannelPageFactory& channelPageFactory() {
    // Until channel pages exist, a channel's tab shows an empty page.
    static MainViewController::ChannelPageFactory factory = [](const std::optional<std::string>&) {
        return ViewController::make<BaseViewController>();
    };
    return factory;
}

// Gives nothing when the entry isn't an object, lacks the key or holds a non-string under it.
std::optional<std::string> textOf(const json& entry, const char* key) {
    if (!entry.is_object()) return std::nullopt;
    auto it = entry.find(key);
    if (it == entry.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

} // namespace

// Only pages that subVC builds after this call use the new factory.
void MainViewController::setChannelPageFactory(ChannelPageFactory factory) {
    channelPageFactory() = std::move(factory);
}

MainViewController::~MainViewController() {
    // The paged area may outlive this screen while an animation holds it.
    if (scrollview_main_) scrollview_main_->setDelegate(nullptr);
}

void MainViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    loadedViewControlers_.clear();
    viewSetup();
    // The timer builds the pages kPagesDelay seconds later; until then childViewControllers is
    // empty and changeShowViewController returns early.
    pagesTimer_.start(kPagesDelay, [this] { subVC(); });
}

void MainViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
}

void MainViewController::viewSetup() {
    const double screenWidth = Screen::mainScreen().uprightWidth();

    auto logo = View::make<ImageView>(Rect(0, 0, 100, 28));
    logo->setImage(Image::named("index_logo"));
    navigationItem().setLeftBarButtonItem(BarButtonItem::withCustomView(logo));

    // Every button calls navButtonEvent, which tells them apart by the tag set here.
    auto makeButton = [this](const char* image, int tag) {
        auto button = Button::buttonWithType(ButtonType::Custom);
        button->setFrame(Rect(0, 0, kNavButtonSize, kNavButtonSize));
        button->setImage(Image::named(image));
        button->setTag(tag);
        button->addTarget(
            this, [this](Control& c) { navButtonEvent(static_cast<Button&>(c)); },
            ControlEvent::TouchUpInside);
        return BarButtonItem::withCustomView(button);
    };
    auto space = [] { return BarButtonItem::fixedSpace(kNavButtonSpacing); };
    auto search = makeButton("icon_search", kSearchTag);
    auto local = makeButton("icon_download", kLocalTag);
    auto more = makeButton("icon_more", kMoreTag);
    // In review the local-library button and its spacer are left out.
    if (AppState::shared().inReview())
        navigationItem().setRightBarButtonItems({more, space(), search});
    else
        navigationItem().setRightBarButtonItems({more, space(), local, space(), search});

    seg_control_ = View::newAutoLayoutView<platform::widgets::SegmentedControl>();
    channels_ = json::array();
    std::vector<std::string> titles;
    // Only an array is used. Any other configured value leaves the tabs untitled and channels_
    // empty, so the content width is 0 and subVC adds the home page with no list address.
    if (auto configured = AppState::shared().appChannels(); configured && configured->is_array()) {
        for (const auto& entry : *configured) {
            // An entry without a string title still gets a tab, with an empty title, so tab i and
            // channels_[i] stay the same channel.
            titles.push_back(textOf(entry, "title").value_or(""));
            channels_.push_back(entry);
        }
        seg_control_->setSectionTitles(titles);
    }
    seg_control_->setBackgroundColor(Color::white());
    seg_control_->setSelectionIndicator(platform::widgets::SelectionIndicator::Stripe);
    seg_control_->setSelectionIndicatorHeight(2.5);
    seg_control_->setSelectionIndicatorEdgeInsets(EdgeInsets{0, 0, -1, 0});
    seg_control_->setTitleTextStyle({Font::systemFontOfSize(14), Color::rgb255(96, 96, 96)});
    seg_control_->setSelectedTitleTextStyle({Font::boldSystemFontOfSize(14), Color::rgb255(245, 13, 38)});
    seg_control_->setSelectionIndicatorColor(Color::rgb255(245, 13, 38));
    // Each tab is as wide as the larger of an equal share of the row and its widest title with 5
    // points on each side; wider together than the screen, the row scrolls.
    if (!titles.empty()) {
        double widest = 0;
        for (const auto& t : titles)
            widest = std::max(widest, TextMeasure::measure(t, Font::boldSystemFontOfSize(14)).width);
        // E.g. 4 titles on a 375-point screen give shares of 93.75; a widest title of 100 makes
        // each tab 110, 440 in all, so the row scrolls.
        seg_control_->setFixedSegmentWidth(std::max(screenWidth / titles.size(), widest + 10));
    }
    // A 0.6-point grey rule at y = 39 runs along the foot of the 40-point tab row.
    seg_control_->layer().addSublayer(
        CommonFunction::layerBorder(Rect(0, 39, screenWidth, 0.6), Color::rgb255(229, 229, 229)));
    seg_control_->addTarget(
        this,
        [this](Control& c) {
            segmentedControlChangedValue(static_cast<platform::widgets::SegmentedControl&>(c));
        },
        ControlEvent::ValueChanged);

    scrollview_main_ = View::newAutoLayoutView<ScrollView>();
    scrollview_main_->setPagingEnabled(true);
    scrollview_main_->setShowsHorizontalScrollIndicator(false);
    scrollview_main_->setShowsVerticalScrollIndicator(false);
    // The content is one screen width per channel; its height is what viewControllerHeight leaves
    // below the bar and the tabs.
    scrollview_main_->setContentSize(Size{screenWidth * channels_.size(), viewControllerHeight()});
    scrollview_main_->setDelegate(this);

    view().addSubview(seg_control_);
    view().addSubview(scrollview_main_);
    const LayoutViews views{
        {"topGuide", topLayoutGuide()}, {"seg_control", seg_control_}, {"scrollview_main", scrollview_main_}};
    const LayoutMetrics metrics{{"seg_height", kTabRowHeight}, {"s_w", screenWidth}};
    view().addConstraints(LayoutConstraint::constraintsWithVisualFormat(
        "V:[topGuide][seg_control(==seg_height)][scrollview_main]|", AlignAllLeading | AlignAllTrailing,
        metrics, views));
    // The scroll view shares the tab row's leading and trailing edges, and this pins that row to
    // exactly the screen width.
    view().addConstraints(LayoutConstraint::constraintsWithVisualFormat("|[seg_control(==s_w)]|",
                                                                        LayoutFormatNone, metrics, views));
}

// Starts from the standard bar height and status bar position, and uses the real bar's frame once
// it has a height. E.g. a 667-point screen with a 44-point bar at y = 20 leaves 667 - 44 - 20 - 40
// = 563.
float MainViewController::viewControllerHeight() {
    double barHeight = NavigationBar::kHeight;
    double barY = Application::sharedApplication().isStatusBarHidden() ? 0 : Application::kStatusBarHeight;
    if (auto* nav = navigationController()) {
        Rect bar = nav->navigationBar().frame();
        if (bar.height() > 0) {
            barHeight = bar.height();
            barY = bar.y();
        }
    }
    return static_cast<float>(Screen::mainScreen().uprightHeight() - barHeight - barY - kTabRowHeight);
}

void MainViewController::subVC() {
    // Forces layout so the scroll view's bounds are final before they become the home page's
    // frame.
    view().layoutIfNeeded();
    homeVC_ = ViewController::make<HomeViewController>();
    homeVC_->setViewFrame(scrollview_main_->bounds());
    // The home page takes the first channel's list address and the factory makes the rest, so
    // child index i matches tab i.
    if (!channels_.empty()) homeVC_->setApiUrl(textOf(channels_[0], "url"));
    addChildViewController(homeVC_);
    for (size_t i = 1; i < channels_.size(); ++i)
        addChildViewController(channelPageFactory()(textOf(channels_[i], "url")));
    // Only the home page's view goes into the scroll view now; changeShowViewController adds each
    // other page's view when it first shows.
    scrollview_main_->addSubview(homeVC_->viewPtr());
    currentVC_ = homeVC_;
    loadedViewControlers_[0] = homeVC_;
}

void MainViewController::segmentedControlChangedValue(platform::widgets::SegmentedControl& control) {
    const double width = Screen::mainScreen().uprightWidth();
    // Tab i shows the page at x = i × screen width, e.g. tab 2 on a 375-point screen is at 750.
    scrollview_main_->scrollRectToVisible(
        Rect(control.selectedSegmentIndex() * width, 0, width, viewControllerHeight()), true);
}

void MainViewController::scrollViewDidEndScrollingAnimation(ScrollView& scrollView) {
    const double w = scrollView.frame().width();
    if (w <= 0) return;
    const double x = scrollView.contentOffset().x;
    // Rounds the offset to the nearest page: with w = 375, x = 740 gives floor(552.5 / 375) + 1 =
    // 2, and x = 180 gives floor(-7.5 / 375) + 1 = 0.
    const double index = std::floor((x - w / 2) / w) + 1;
    // A negative index is ignored, and so is landing on the current page, so the tab and the pages
    // change only when the page really changes.
    if (index < 0 || static_cast<std::uint64_t>(index) == currentPageIndex_) return;
    currentPageIndex_ = static_cast<std::uint64_t>(index);
    seg_control_->setSelectedSegmentIndex(static_cast<int>(currentPageIndex_));
    changeShowViewController();
}

void MainViewController::scrollViewDidEndDecelerating(ScrollView& scrollView) {
    // A swipe that ends by decelerating is handled like the end of a scroll animation.
    scrollViewDidEndScrollingAnimation(scrollView);
}

void MainViewController::changeShowViewController() {
    const int index = seg_control_->selectedSegmentIndex();
    const auto& children = childViewControllers();
    // Before the pages exist (a tab change in the first tenth of a second) there is nothing to show.
    if (index < 0 || index >= static_cast<int>(children.size())) return;
    // A child that isn't a BaseViewController is skipped, and currentVC_ stays unchanged.
    auto page = std::dynamic_pointer_cast<BaseViewController>(children[index]);
    if (!page) return;
    currentVC_ = page;
    // A page already placed only becomes current; its view is never added a second time.
    if (loadedViewControlers_.count(index)) return;
    loadedViewControlers_[index] = page;
    page->setViewFrame(scrollview_main_->bounds());
    scrollview_main_->addSubview(page->viewPtr());
    page->view().setFrame(scrollview_main_->bounds());
}

void MainViewController::navButtonEvent(Button& button) {
    switch (button.tag()) {
    case kSearchTag:
        // Search opens with its keyboard raised; the other two segues pass nothing.
        performSegueWithIdentifier("toSearch", SearchHandover{.showKeyboard = true});
        break;
    case kLocalTag:
        performSegueWithIdentifier("toLocal");
        break;
    case kMoreTag:
        performSegueWithIdentifier("toMore");
        break;
    default:
        break;
    }
}

