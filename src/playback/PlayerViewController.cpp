// Set-up of the player screen: its registration with the application, the controls built in code
// and their layout, the episode list, and the small helpers the other player files share.
#include "playback/PlayerViewController.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "core/AppState.h"
#include "core/Communication.h"
#include "core/SiteInfo.h"
#include "core/VideoInfo.h"
#include "core/VideoPlay.h"
#include "frame/WeakRequestDelegate.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/MainLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/Drawing.h"
#include "platform/ui/Screen.h"
#include "platform/widgets/ProgressHud.h"
#include "playback/PlayerRules.h"
#include "playback/PlayerSession.h"

using namespace platform::ui;

namespace {
// The translucent colour of the top, bottom, volume, notice and episode bars, and the fill that
// DefinitionMenu draws; alpha 0.8 lets the video show through.
const Color kBarColour = Color::rgb255(25, 26, 27, 0.8);
const Color kGrey = Color::rgb255(186, 186, 186);
const Color kLineGrey = Color::rgb255(60, 60, 60);
const Color kSelectedBlue = Color::rgb255(45, 187, 255);

// An auto-layout view filled with the bar colour; each caller adds its own size and position
// constraints.
std::shared_ptr<View> bar() {
    auto v = View::newAutoLayoutView<View>();
    v->setBackgroundColor(kBarColour);
    return v;
}

// Autoresizing is turned off so that only the constraints added in layoutControls place the
// button.
std::shared_ptr<Button> imageButton(const char* image) {
    auto b = Button::buttonWithType(ButtonType::Custom);
    b->setTranslatesAutoresizingMaskIntoConstraints(false);
    b->setImage(Image::named(image));
    return b;
}

// The definition menu: the bar colour with its bottom corners rounded and its top ones square,
// so that it hangs from the top bar as one piece with it.
class DefinitionMenu : public View {
  public:
    // An upper bound only: draw clamps it to half the width and half the height, so the two arcs
    // never overlap; a menu 100 wide and 8 high gets r = 4.
    static constexpr double kCornerRadius = 6;
    std::string className() const override { return "DefinitionMenu"; }
    // Traces the outline once: straight across the top from (0,0) to (w,0), down the right side
    // into the arc round the bottom-right corner, across to the bottom-left arc, then close_path
    // runs back up the left edge to the start.
    void draw(cairo_t* cr) override {
        const double w = bounds().width(), h = bounds().height();
        const double r = std::min({kCornerRadius, w / 2, h / 2});
        cairo_new_path(cr);
        cairo_move_to(cr, 0, 0);
        cairo_line_to(cr, w, 0);
        cairo_arc(cr, w - r, h - r, r, 0, M_PI / 2);
        cairo_arc(cr, r, h - r, r, M_PI / 2, M_PI);
        cairo_close_path(cr);
        setSourceColor(cr, kBarColour);
        cairo_fill(cr);
    }

  protected:
    // With the constructor protected and View a friend, the menu can be made only through View's
    // factories, as buildOverlays does with newAutoLayoutView.
    friend class View;
    DefinitionMenu() = default;
};

// A one-point upright line of line grey, 20 high at y 2.5.
std::shared_ptr<View> separator(double x) {
    // Placed by frame, not by constraints; x 49 puts it on the last column of the 50-wide lock
    // button, and x 0 on the first column of the episode button.
    auto line = View::make<View>(Rect(x, 2.5, 1, 20));
    line->setBackgroundColor(kLineGrey);
    return line;
}

// Every format in the list shares the same views, metrics and options, so an option such as
// AlignAllTop applies to each format passed in one call.
void constrain(View& holder, std::initializer_list<const char*> formats, const LayoutViews& views,
               const LayoutMetrics& metrics = {}, LayoutFormatOptions options = LayoutFormatNone) {
    for (const char* format : formats)
        holder.addConstraints(LayoutConstraint::constraintsWithVisualFormat(format, options, metrics, views));
}

// Makes a.attr equal b.attrB plus constant, with multiplier 1. It is returned without being added,
// so a caller can keep it, as with topViewCon_, bottomViewCon_ and marqueeConstraint_, and change
// its constant later.
std::shared_ptr<LayoutConstraint> pin(const std::shared_ptr<View>& a, LayoutAttribute attr,
                                      const std::shared_ptr<View>& b, LayoutAttribute attrB,
                                      double constant) {
    return LayoutConstraint::constraintWithItem(a, attr, LayoutRelation::Equal, b, attrB, 1, constant);
}

// The player as the application delegate reaches it while it is shown: its calls and the
// controls' actions go through this handle, which the player owns and drops when it closes.
class Presence : public ShownPlayer {
  public:
    // Held weakly, so the application state's reference to this handle never keeps the player
    // alive.
    explicit Presence(std::weak_ptr<PlayerViewController> player) : player_(std::move(player)) {}
    std::shared_ptr<PlayerViewController> player() const { return player_.lock(); }

    // The player pauses on the activation notification itself.
    void playerDidBecomeActive() override {}
    void closePlayer() override {
        if (auto p = player()) p->event_touch_close();
    }
    // Records whether this hold really stopped playback, which is what the player's holdPlayback
    // returns; when there is no player it records false.
    void holdPlayback() override {
        auto p = player();
        held_ = p && p->holdPlayback();
    }
    // Plays on only what the hold stopped.
    void resumePlayback() override {
        auto p = player();
        // exchange clears the flag before resuming, so a second resume with no new hold between
        // them does nothing.
        if (p && std::exchange(held_, false)) p->resumeHeldPlayback();
    }

  private:
    std::weak_ptr<PlayerViewController> player_;
    bool held_ = false;
};

// A control's action that reaches the player only while it is shown.
template <class Call>
std::function<void(Control&)> callWhileShown(const std::shared_ptr<ShownPlayer>& presence, Call call) {
    // Only a weak reference is captured, so an action stored on a control never keeps the handle
    // or the player alive. Once the player drops presence_, the action does nothing.
    std::weak_ptr<ShownPlayer> weak = presence;
    return [weak, call](Control& control) {
        // The cast takes every handle passed here to be a Presence, which is what viewDidLoad
        // stores in presence_.
        auto shown = std::static_pointer_cast<Presence>(weak.lock());
        if (auto player = shown ? shown->player() : nullptr) call(*player, control);
    };
}

// For actions that take no argument; the sending control is ignored.
std::function<void(Control&)> whileShown(const std::shared_ptr<ShownPlayer>& presence,
                                         void (PlayerViewController::*action)()) {
    return callWhileShown(presence, [action](PlayerViewController& p, Control&) { (p.*action)(); });
}

// For actions that take their sender; the control is cast down to the Sender type the action
// declares, such as Button& for an action declared with a Button parameter.
template <class Sender>
std::function<void(Control&)> whileShown(const std::shared_ptr<ShownPlayer>& presence,
                                         void (PlayerViewController::*action)(Sender&)) {
    return callWhileShown(
        presence, [action](PlayerViewController& p, Control& c) { (p.*action)(static_cast<Sender&>(c)); });
}

// Sets one attribute to a fixed value, with no second item, for example a height of 25.
std::shared_ptr<LayoutConstraint> size(const std::shared_ptr<View>& a, LayoutAttribute attr, double value) {
    return LayoutConstraint::constraintWithItem(a, attr, LayoutRelation::Equal, LayoutItem(),
                                                LayoutAttribute::NotAnAttribute, 1, value);
}
} // namespace

// Each session event is forwarded to this screen's handler, with the item status passed on as an
// int. session_ is owned here, so it cannot outlive the object these lambdas capture.
PlayerViewController::PlayerViewController() {
    session_ = std::make_unique<PlayerSession>(PlayerSession::Events{
        [this](PlayerSession::ItemStatus s) { itemStatusChanged(static_cast<int>(s)); },
        [this](std::optional<double> seconds) { durationLoaded(seconds); },
        [this](double elapsed) { timeTick(elapsed); },
        [this] { playerItemDidReachEnd(true); },
        [this](const std::string& description) { playerItemFaildReachEnd(description); },
        [this](bool playing) { showPlayState(playing); },
    });
}

PlayerViewController::~PlayerViewController() {
    // A screen freed without closing (a test, a failed presentation) still leaves nothing running,
    // and the application turns upright again unless another player has been shown since.
    session_->close();
    // Clears the in-player flag only while the shared state still holds this screen's handle, so a
    // player shown later keeps its own flag.
    if (presence_ && AppState::shared().player() == presence_) AppState::shared().setInPlayer(false);
    // Cancels every delayed call keyed on this object, the bars-hide call among them.
    platform::DelayedCalls::cancelAll(this);
    // The collection view holds this screen as its data source and delegate; clearing both stops
    // it calling back into an object that is being destroyed.
    if (cv_submovies_) {
        cv_submovies_->setDataSource(nullptr);
        cv_submovies_->setDelegate(nullptr);
    }
}

// Requires the screen to be owned by a shared_ptr already, because shared_from_this throws
// otherwise; viewDidLoad and the helpers that take weak references all rely on this.
std::shared_ptr<PlayerViewController> PlayerViewController::self() {
    return std::static_pointer_cast<PlayerViewController>(shared_from_this());
}

// Must run before viewDidLoad, since viewsetup reads videoInfo_, siteInfo_ and videoPlay_ to build
// the episode list, the title and the next button; nothing here updates controls that are already
// built.
void PlayerViewController::receiveHandover(const PlayHandover& h) {
    videoInfo_ = h.videoInfo;
    siteInfo_ = h.siteInfo;
    videoPlay_ = h.videoPlay;
    isLocal_ = h.isLocal;
    localCompleted_ = h.localCompleted;
    delegate_ = h.delegate;
}

// Landscape right only; buildEpisodeList takes the screen to have turned already when it measures
// the long side.
unsigned PlayerViewController::supportedInterfaceOrientations() const {
    return OrientationMaskLandscapeRight;
}

InterfaceOrientation PlayerViewController::preferredInterfaceOrientationForPresentation() const {
    return InterfaceOrientation::LandscapeRight;
}

StatusBarStyle PlayerViewController::preferredStatusBarStyle() const {
    return StatusBarStyle::LightContent;
}

void PlayerViewController::viewDidLoad() {
    setDarkNavBar(true);
    BaseViewController::viewDidLoad();
    // Made before any control is built, since every action in viewsetup captures presence_; an
    // empty handle would leave all the controls inert.
    presence_ = std::make_shared<Presence>(self());
    AppState::shared().setInPlayer(true);
    AppState::shared().setPlayer(presence_);
    auto& app = Application::sharedApplication();
    app.setStatusBarHidden(true, false);
    app.setStatusBarHidden(false, false);

    view().setBackgroundColor(Color::black());
    firstLoading_ = true;
    // Starts from an empty list, so a player that is not an episode type keeps no list from
    // before.
    subMovies_.clear();
    viewsetup();
    // A dimmed, busy overlay with no text covers the screen until playback hides it.
    showLoadingView(std::nullopt, true);

    // Three placements looked up by name; any of them may be null, and a null one is skipped when
    // the configs load.
    ad_ = adConfig("chaping");
    adVod_ = adConfig("vod");
    adSwitch_ = adConfig("vod_switch");
    std::weak_ptr<PlayerViewController> weak = self();
    // The configs load after this method returns. The weak capture and the closed_ check drop the
    // load if the screen has been freed or closed in the meantime.
    platform::dispatch::async([weak] {
        auto screen = weak.lock();
        if (!screen || screen->closed_) return;
        for (const auto& placement : {screen->ad_, screen->adVod_, screen->adSwitch_})
            if (placement) placement->loadAdConfig();
    });

    // Requests report to a weak delegate, so a pending request never keeps the screen alive; the
    // "vnotice" reply asked for by loadServerTip comes back through it.
    comm_ = Communication::init(WeakRequestDelegate<PlayerViewController>::to(self()));
    showServerTip_ = true;
}

void PlayerViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    logPageView("Player", true);
}

// The order matters. Every control is built before layoutControls, which refers to all of them.
// buildEpisodeList sets canChooseOther_ and the episode index, which viewValues and
// layoutForVolumeSlider then read. Playback starts only after kPlayVideoDelay.
void PlayerViewController::viewsetup() {
    buildTopBar();
    buildVolumeBar();
    buildTipLine();
    buildBottomBar();
    buildOverlays();
    layoutControls();
    buildEpisodeList();
    observeNotifications();
    viewValues();
    layoutForVolumeSlider();
    startTimer_.start(kPlayVideoDelay, [this] { playVideo(); });
}

void PlayerViewController::scheduleBarsHide() {
    // Named, so that showing the bars again re-arms this call alone and leaves the others pending.
    platform::DelayedCalls::cancel(this, kBarsHideSelector, "NO");
    platform::DelayedCalls::perform(
        this, kBarsHideSelector, kBarsHideDelay, [this] { controlBarDisplay(false); }, "NO");
}

void PlayerViewController::cancelDelayedCalls() {
    platform::DelayedCalls::cancelAll(this);
}

// Used on the definition menu's buttons. rfind with position 0 tests the prefix only:
// "definition_hd" gives "hd", "definition_" alone gives an empty string, and "btn_definition"
// gives nullopt.
std::optional<std::string> PlayerViewController::definitionOfButton(const Button& button) const {
    const std::string prefix = "definition_";
    if (button.identifier().rfind(prefix, 0) != 0) return std::nullopt;
    return button.identifier().substr(prefix.size());
}

void PlayerViewController::buildTopBar() {
    view_nav_ = bar();
    view_nav_->setIdentifier("view_nav");
    btn_close_ = imageButton("player_icon_back");
    btn_close_->setIdentifier("btn_close");
    btn_close_->addTarget(this, whileShown(presence_, &PlayerViewController::event_touch_close),
                          ControlEvent::TouchUpInside);

    lb_title_ = View::newAutoLayoutView<Label>();
    lb_title_->setIdentifier("lb_title");
    lb_title_->setTextColor(kGrey);
    // Middle truncation keeps both ends of a long title visible, including the episode part at its
    // end.
    lb_title_->setLineBreakMode(LineBreakMode::TruncatingMiddle);

    btn_lock_ctrl_ = imageButton("player_lock_open");
    btn_lock_ctrl_->setIdentifier("btn_lock_ctrl");
    btn_lock_ctrl_->addSubview(separator(49));
    btn_lock_ctrl_->addTarget(this, whileShown(presence_, &PlayerViewController::event_touch_lockScreen),
                              ControlEvent::TouchUpInside);

    btn_definition_ = imageButton("player_arrow_drop_down");
    btn_definition_->setIdentifier("btn_definition");
    btn_definition_->setTitleColor(kGrey);
    btn_definition_->titleLabel().setFont(Font::systemFontOfSize(15));
    // Places the drop-down arrow after the definition text.
    btn_definition_->setImageAfterTitle();
    // Although hidden, it still takes its defW width in the top-bar row, so the row's layout does
    // not change when it is shown.
    btn_definition_->setHidden(true);
    btn_definition_->addTarget(this,
                               whileShown(presence_, &PlayerViewController::event_touch_changeDefinition),
                               ControlEvent::TouchUpInside);

    btn_submoviews_ = Button::buttonWithType(ButtonType::Custom);
    btn_submoviews_->setTranslatesAutoresizingMaskIntoConstraints(false);
    btn_submoviews_->setIdentifier("btn_submoviews");
    btn_submoviews_->setTitle("选集");
    btn_submoviews_->setTitleColor(kGrey);
    btn_submoviews_->titleLabel().setFont(Font::systemFontOfSize(15));
    btn_submoviews_->addSubview(separator(0));
    // Only buildEpisodeList shows it, and only for the teleplay and anime types.
    btn_submoviews_->setHidden(true);
    btn_submoviews_->addTarget(this, whileShown(presence_, &PlayerViewController::event_touch_showSubMovies),
                               ControlEvent::TouchUpInside);

    // Kept out of the top bar: layoutControls adds it to the root view and centres it there. Both
    // lock buttons share the same action.
    btn_big_lock_ctrl_ = imageButton("player_big_lock_open");
    btn_big_lock_ctrl_->setIdentifier("btn_big_lock_ctrl");
    btn_big_lock_ctrl_->setHidden(true);
    btn_big_lock_ctrl_->addTarget(this, whileShown(presence_, &PlayerViewController::event_touch_lockScreen),
                                  ControlEvent::TouchUpInside);

    for (const auto& v : std::initializer_list<std::shared_ptr<View>>{btn_close_, lb_title_, btn_lock_ctrl_,
                                                                      btn_definition_, btn_submoviews_})
        view_nav_->addSubview(v);
}

void PlayerViewController::buildVolumeBar() {
    view_volume_ = bar();
    view_volume_->layer().setCornerRadius(8);
    view_volume_->setHidden(true);
    view_volume_->setIdentifier("view_volume");
    // Made without auto layout; layoutForVolumeSlider places it by frame inside the volume bar.
    sl_volume_ = View::make<Slider>();
    sl_volume_->setIdentifier("sl_volume");
    sl_volume_->setVertical(true);
    sl_volume_->setMinimumTrackTintColor(Color::white());
    sl_volume_->setMaximumTrackTintColor(Color::rgba(0.49, 0.48, 0.49));
    sl_volume_->setThumbImage(Image::named("player_bluebutton"));
    sl_volume_->addTarget(this, whileShown(presence_, &PlayerViewController::volumeSliderValueChanged),
                          ControlEvent::ValueChanged);
    // Starts at the session's output volume, so the slider matches the system level before any
    // change notification arrives.
    sl_volume_->setValue(static_cast<float>(session_->outputVolume()));
    img_volume_ = View::newAutoLayoutView<ImageView>();
    img_volume_->setImage(Image::named("volume"));
    img_volume_->setIdentifier("img_volume");
    view_volume_->addSubview(sl_volume_);
    view_volume_->addSubview(img_volume_);
}

void PlayerViewController::buildTipLine() {
    view_tip_ = View::newAutoLayoutView<View>();
    ai_loading_ = View::make<ActivityIndicatorView>(ActivityIndicatorViewStyle::White);
    ai_loading_->setTranslatesAutoresizingMaskIntoConstraints(false);
    ai_loading_->setHidesWhenStopped(true);
    lb_tip_ = View::newAutoLayoutView<Label>();
    lb_tip_->setIdentifier("lb_tip");
    lb_tip_->setTextColor(Color::rgb255(252, 248, 227));
    lb_tip_->setFont(Font::systemFontOfSize(15));
    view_site_ = View::newAutoLayoutView<View>();
    view_tip_->addSubview(ai_loading_);
    view_tip_->addSubview(lb_tip_);
    view_tip_->addSubview(view_site_);
}

void PlayerViewController::buildBottomBar() {
    view_bottom_ = bar();
    view_bottom_->setHidden(true);
    view_bottom_->setIdentifier("view_bottom");
    btn_play_ = imageButton("pause_nor");
    btn_play_->setIdentifier("btn_play");
    btn_play_->addTarget(this, whileShown(presence_, &PlayerViewController::event_touch_vplay),
                         ControlEvent::TouchUpInside);
    btn_next_ = imageButton("player_next");
    btn_next_->setIdentifier("btn_next");
    btn_next_->setImage(Image::named("player_next_disabled"), ControlStateDisabled);
    // Stays disabled until viewValues finds a next episode in the list.
    btn_next_->setEnabled(false);
    btn_next_->addTarget(this, whileShown(presence_, &PlayerViewController::event_touch_next),
                         ControlEvent::TouchUpInside);
    lb_current_ = createTimeLabel();
    lb_current_->setIdentifier("lb_current");
    lb_remaining_ = createTimeLabel();
    lb_remaining_->setIdentifier("lb_remaining");
    sl_progress_ = View::newAutoLayoutView<Slider>();
    sl_progress_->setIdentifier("sl_progress");
    sl_progress_->setMinimumTrackTintColor(Color::rgb255(245, 13, 38));
    sl_progress_->setMaximumTrackTintColor(Color::rgba(0.49, 0.48, 0.49));
    sl_progress_->setThumbImage(Image::named("progressThumb.png"));
    // TouchDown starts scrubbing, and both TouchUpInside and TouchCancel end it, so a drag the
    // system interrupts still ends; ValueChanged fires while the thumb moves.
    sl_progress_->addTarget(this, whileShown(presence_, &PlayerViewController::scrubbingDidBegin),
                            ControlEvent::TouchDown);
    sl_progress_->addTarget(this, whileShown(presence_, &PlayerViewController::scrubbingDidEnd),
                            ControlEvent::TouchUpInside);
    sl_progress_->addTarget(this, whileShown(presence_, &PlayerViewController::scrubbingDidEnd),
                            ControlEvent::TouchCancel);
    sl_progress_->addTarget(this, whileShown(presence_, &PlayerViewController::scrubbing),
                            ControlEvent::ValueChanged);
    for (const auto& v : std::initializer_list<std::shared_ptr<View>>{btn_play_, btn_next_, lb_current_,
                                                                      sl_progress_, lb_remaining_})
        view_bottom_->addSubview(v);
}

void PlayerViewController::buildOverlays() {
    view_progress_ = View::newAutoLayoutView<View>();
    view_progress_->setHidden(true);
    lb_progress_top_ = createProgressLabel();
    lb_progress_bottom_ = createProgressLabel();
    view_progress_->setIdentifier("view_progress");
    lb_progress_top_->setIdentifier("lb_progress_top");
    lb_progress_bottom_->setIdentifier("lb_progress_bottom");
    view_progress_->addSubview(lb_progress_top_);
    view_progress_->addSubview(lb_progress_bottom_);

    view_server_tip_ = bar();
    view_server_tip_->setHidden(true);
    view_server_tip_->setIdentifier("view_server_tip");
    view_server_tip_->setClipsToBounds(true);
    lb_server_tip_ = View::newAutoLayoutView<Label>();
    lb_server_tip_->setIdentifier("lb_server_tip");
    lb_server_tip_->setFont(Font::boldSystemFontOfSize(14));
    lb_server_tip_->setTextColor(Color::white());
    lb_server_tip_->setShadowColor(Color::black());
    lb_server_tip_->setShadowOffset({0.3, 0.3});
    lb_server_tip_->setNumberOfLines(1);
    lb_server_tip_->setLineBreakMode(LineBreakMode::Clip);
    view_server_tip_->addSubview(lb_server_tip_);

    view_definition_ = View::newAutoLayoutView<DefinitionMenu>();
    view_definition_->setHidden(true);
    view_definition_->setIdentifier("view_definition");
    view_definition_->setClipsToBounds(true);
}

std::shared_ptr<Label> PlayerViewController::createTimeLabel() {
    auto label = View::newAutoLayoutView<Label>();
    label->setFont(Font::systemFontOfSize(13));
    label->setTextColor(Color::white());
    label->setTextAlignment(TextAlignment::Center);
    // The placeholder shown until the first duration or time tick replaces it.
    label->setText("--:--:--");
    return label;
}

std::shared_ptr<Label> PlayerViewController::createProgressLabel() {
    auto label = View::newAutoLayoutView<Label>();
    label->setTextAlignment(TextAlignment::Center);
    label->setTextColor(Color::white());
    label->setFont(Font::systemFontOfSize(25));
    label->setShadowColor(Color::rgba(0, 0, 0, 0.4));
    label->setShadowOffset({1, 1});
    return label;
}

void PlayerViewController::layoutControls() {
    View& root = view();
    // The order of adding sets the stacking order: each view lies above the ones added before it,
    // and the large lock button ends up on top.
    for (const auto& v : std::initializer_list<std::shared_ptr<View>>{
             view_nav_, view_volume_, view_tip_, view_bottom_, view_progress_, view_server_tip_,
             view_definition_, btn_big_lock_ctrl_})
        root.addSubview(v);
    // The volume bar is 250 high on a pad and 150 elsewhere. With the slider's frame at y 8, 105
    // high, and the 24-high icon 8 above the bottom, the 150-high bar works out as 8 + 105 + 5 +
    // 24 + 8.
    const bool pad = platform::Device::current().idiom() == platform::Idiom::Pad;
    const LayoutMetrics metrics{{"navH", kTopBarHeight},
                                {"bottomH", kBottomBarHeight},
                                {"volumeH", pad ? 250.0 : 150.0},
                                {"defW", kDefinitionWidth}};
    const LayoutViews views{{"view_nav", view_nav_},
                            {"btn_close", btn_close_},
                            {"lb_title", lb_title_},
                            {"btn_lock_ctrl", btn_lock_ctrl_},
                            {"btn_definition", btn_definition_},
                            {"btn_submoviews", btn_submoviews_},
                            {"view_volume", view_volume_},
                            {"img_volume", img_volume_},
                            {"view_tip", view_tip_},
                            {"ai_loading", ai_loading_},
                            {"lb_tip", lb_tip_},
                            {"view_site", view_site_},
                            {"view_bottom", view_bottom_},
                            {"btn_play", btn_play_},
                            {"btn_next", btn_next_},
                            {"lb_current", lb_current_},
                            {"sl_progress", sl_progress_},
                            {"lb_remaining", lb_remaining_},
                            {"view_progress", view_progress_},
                            {"lb_progress_top", lb_progress_top_},
                            {"lb_progress_bottom", lb_progress_bottom_},
                            {"view_server_tip", view_server_tip_},
                            {"view_definition", view_definition_},
                            {"btn_big_lock_ctrl", btn_big_lock_ctrl_}};

    // Top bar: its top follows topViewCon.
    constrain(root, {"|[view_nav]|", "V:[view_nav(navH)]"}, views, metrics);
    // Kept so that the top bar can be slid off screen by changing this constraint's constant.
    topViewCon_ = pin(view_nav_, LayoutAttribute::Top, viewPtr(), LayoutAttribute::Top, 0);
    root.addConstraint(topViewCon_);
    // With AlignAllTop and AlignAllBottom, every item in the row shares btn_close's top and
    // bottom. The 25-high definition button therefore sets the row's height, and pinning
    // btn_close's centre 10 below the bar's centre moves the whole row down by 10.
    constrain(*view_nav_,
              {"|-10-[btn_close(45)]-10-[lb_title]-10-[btn_lock_ctrl(50)][btn_definition(defW)][btn_"
               "submoviews(==btn_definition)]-10-|"},
              views, metrics, AlignAllTop | AlignAllBottom);
    view_nav_->addConstraint(
        pin(btn_close_, LayoutAttribute::CenterY, view_nav_, LayoutAttribute::CenterY, 10));
    view_nav_->addConstraint(size(btn_definition_, LayoutAttribute::Height, 25));

    // Tip line.
    constrain(root, {"|-30-[view_tip]", "V:[view_tip(70)]-40-|"}, views, metrics);
    constrain(*view_tip_, {"|[ai_loading(20)]-[lb_tip]-|"}, views, metrics, AlignAllTop | AlignAllBottom);
    constrain(*view_tip_, {"V:|-[lb_tip(17)][view_site]|", "|[view_site]|"}, views, metrics);

    // Volume bar.
    constrain(root, {"|-(-4)-[view_volume(44)]", "V:[view_nav]-30-[view_volume(volumeH)]"}, views, metrics);
    constrain(*view_volume_, {"[img_volume(34)]", "V:[img_volume(24)]-8-|"}, views, metrics);
    view_volume_->addConstraint(
        pin(img_volume_, LayoutAttribute::CenterX, view_volume_, LayoutAttribute::CenterX, 0));

    // Bottom bar: its bottom follows bottomViewCon.
    constrain(root, {"|[view_bottom]|", "V:[view_bottom(bottomH)]"}, views, metrics);
    // Kept so that the bottom bar can be slid off screen, just like the top bar.
    bottomViewCon_ = pin(view_bottom_, LayoutAttribute::Bottom, viewPtr(), LayoutAttribute::Bottom, 0);
    root.addConstraint(bottomViewCon_);
    constrain(
        *view_bottom_,
        {"|-10-[btn_play(30)]-10-[btn_next(30)]-10-[lb_current(60)]-[sl_progress]-[lb_remaining(60)]-10-|"},
        views, metrics, AlignAllTop | AlignAllBottom);
    view_bottom_->addConstraint(size(btn_play_, LayoutAttribute::Height, 30));
    view_bottom_->addConstraint(
        pin(btn_play_, LayoutAttribute::CenterY, view_bottom_, LayoutAttribute::CenterY, 0));

    // Scrubbing overlay, centred.
    constrain(root, {"[view_progress(200)]", "V:[view_progress(60)]"}, views, metrics);
    root.addConstraint(pin(view_progress_, LayoutAttribute::CenterX, viewPtr(), LayoutAttribute::CenterX, 0));
    root.addConstraint(pin(view_progress_, LayoutAttribute::CenterY, viewPtr(), LayoutAttribute::CenterY, 0));
    constrain(
        *view_progress_,
        {"|[lb_progress_top]|", "|[lb_progress_bottom]|", "V:|[lb_progress_top(30)][lb_progress_bottom(30)]"},
        views, metrics);

    // Notice bar: where it stands is ours to choose; just under the top bar.
    constrain(root, {"|[view_server_tip]|", "V:[view_nav][view_server_tip(44)]"}, views, metrics);
    // Kept so that the notice text can be moved sideways from its 20-point inset; the bar's
    // clipsToBounds hides any text outside the bar.
    marqueeConstraint_ =
        pin(lb_server_tip_, LayoutAttribute::Left, view_server_tip_, LayoutAttribute::Left, 20);
    view_server_tip_->addConstraint(marqueeConstraint_);
    view_server_tip_->addConstraint(
        pin(lb_server_tip_, LayoutAttribute::CenterY, view_server_tip_, LayoutAttribute::CenterY, 0));

    // Definition menu under its button.
    constrain(root, {"[view_definition(defW)]", "V:|-navH-[view_definition(125)]"}, views, metrics);
    root.addConstraint(
        pin(view_definition_, LayoutAttribute::Left, btn_definition_, LayoutAttribute::Left, 0));

    // Large lock button, centred.
    constrain(root, {"[btn_big_lock_ctrl(80)]", "V:[btn_big_lock_ctrl(80)]"}, views, metrics);
    root.addConstraint(
        pin(btn_big_lock_ctrl_, LayoutAttribute::CenterX, viewPtr(), LayoutAttribute::CenterX, 0));
    root.addConstraint(
        pin(btn_big_lock_ctrl_, LayoutAttribute::CenterY, viewPtr(), LayoutAttribute::CenterY, 0));
}

void PlayerViewController::buildEpisodeList() {
    // A missing video info or type counts as an empty type, so no episode list is built.
    const std::string vtype = videoInfo_ ? videoInfo_->vtype().value_or("") : "";
    canChooseOther_ = vtype == "teleplay" || vtype == "anime";
    if (!canChooseOther_) return;
    btn_submoviews_->setHidden(false);
    subMovies_ = PlayerRules::episodeList(siteInfo_ ? siteInfo_->siteSubMovies() : std::nullopt);
    // When the current episode is not found, the index falls back to 0, but episodeInList_ stays
    // false, so viewValues keeps the next button disabled.
    const auto index = PlayerRules::indexOfEpisode(subMovies_, videoPlay_ ? videoPlay_->vid() : std::nullopt);
    episodeInList_ = index.has_value();
    currentVideoIndex_ = index.value_or(0);

    // A quarter of the portrait height, that is of the long side: the screen has already turned.
    const Screen& screen = Screen::mainScreen();
    // On a screen 812 by 375 this gives floor(812 × 0.25) = 203. Cells are 203 / 3 − 0.6 ≈ 67.07
    // square, so three fit in each row with the 0.6 line spacing.
    const double width = std::floor(std::max(screen.width(), screen.height()) * 0.25);
    view_submovies_ = bar();
    view_submovies_->setHidden(true);
    view().addSubview(view_submovies_);
    const LayoutViews views{{"view_submovies", view_submovies_}};
    // A panel on the right edge, fitted between the two bars.
    constrain(view(), {"V:|-navH-[view_submovies]-bottomH-|", "[view_submovies(width)]|"}, views,
              {{"navH", kTopBarHeight}, {"bottomH", kBottomBarHeight}, {"width", width}});

    auto layout = CollectionViewFlowLayout::create();
    layout->setMinimumLineSpacing(0.6);
    layout->setMinimumInteritemSpacing(0);
    const double side = width / 3 - 0.6;
    layout->setItemSize({side, side});
    // Only the width is given here; the constraints below set its real size.
    cv_submovies_ = View::make<CollectionView>(Rect(0, 0, width, 0), layout);
    cv_submovies_->setIdentifier("cv_submovies");
    cv_submovies_->setTranslatesAutoresizingMaskIntoConstraints(false);
    cv_submovies_->setBackgroundColor(Color::clear());
    cv_submovies_->setDataSource(this);
    cv_submovies_->setDelegate(this);
    cv_submovies_->registerClass<CollectionViewCell>(kSubMovieCellIdentifier);
    view_submovies_->addSubview(cv_submovies_);
    constrain(*view_submovies_, {"|[cv_submovies]|", "V:|[cv_submovies]|"},
              {{"cv_submovies", cv_submovies_}});
}

void PlayerViewController::observeNotifications() {
    auto& centre = platform::NotificationCenter::defaultCenter();
    // The observer tokens are kept in members. Both closures capture this.
    volumeObserver_ =
        centre.observe(kVolumeChangedNotification, nullptr,
                       [this](const platform::Notification& note) { systemVolumeChanged(note); });
    // Runs playerDidBecomeActive and then becomeActive; Presence's own playerDidBecomeActive does
    // nothing, because the pause happens here.
    activeObserver_ = centre.observe(kDidBecomeActiveNotification, nullptr,
                                     [this](const platform::Notification&) {
                                         playerDidBecomeActive();
                                         becomeActive();
                                     });
}

void PlayerViewController::buildDefinitionView() {
    // Copies are taken because removing items changes the lists being looped over. The menu's own
    // size and place constraints live on the root view and are kept.
    for (const auto& c : std::vector(view_definition_->constraints()))
        view_definition_->removeConstraint(c);
    for (const auto& v : std::vector(view_definition_->subviews()))
        v->removeFromSuperview();
    auto top = View::make<View>(Rect(0, 0, kDefinitionWidth, 1));
    top->setBackgroundColor(kLineGrey);
    view_definition_->addSubview(top);
    // With no play info or no URLs, only the top line is left in the menu.
    const auto urls = videoPlay_ ? videoPlay_->play_urls() : std::nullopt;
    double y = 0;
    for (const auto& code : PlayerRules::definitionCodes(urls)) {
        auto button = Button::buttonWithType(ButtonType::Custom);
        button->setFrame(Rect(0, y, kDefinitionWidth, 40));
        // A code with no name gets a button with no title.
        if (auto name = PlayerRules::definitionName(code)) button->setTitle(*name);
        button->setIdentifier("definition_" + code);
        button->titleLabel().setFont(Font::systemFontOfSize(15));
        // The current definition key is shown in blue and every other key in grey.
        button->setTitleColor(code == defintionKey_ ? kSelectedBlue : kGrey);
        button->addTarget(this, whileShown(presence_, &PlayerViewController::touchChangeDefinition),
                          ControlEvent::TouchUpInside);
        view_definition_->addSubview(button);
        y += 40;
    }
}

void PlayerViewController::layoutForVolumeSlider() {
    const bool pad = platform::Device::current().idiom() == platform::Idiom::Pad;
    // The slider's frame heights match the volume bar heights in layoutControls: 205 on a pad, 105
    // elsewhere.
    sl_volume_->setFrame(Rect(7, 8, 30, pad ? 205 : 105));
    if (!canChooseOther_) return;
    std::weak_ptr<PlayerViewController> weak = self();
    // After 0.3 seconds, scrolls the current episode to the middle of the list. The size check
    // covers the fallback index 0 on an empty list.
    platform::dispatch::after(0.3, [weak] {
        auto screen = weak.lock();
        if (!screen || screen->closed_ || !screen->cv_submovies_) return;
        if (screen->currentVideoIndex_ < screen->subMovies_.size())
            screen->cv_submovies_->scrollToItemAtIndexPath(
                IndexPath{0, static_cast<int>(screen->currentVideoIndex_)},
                CollectionViewScrollPosition::CenteredVertically, true);
    });
}

void PlayerViewController::loadingTip(bool hidden, bool error) {
    view_tip_->setHidden(hidden);
    if (hidden) {
        ai_loading_->stopAnimating();
        return;
    }
    // An error shows the failure text with the spinner stopped; otherwise the loading text shows
    // with the spinner running.
    lb_tip_->setText(error ? kFailureText : kLoadingText);
    if (error)
        ai_loading_->stopAnimating();
    else
        ai_loading_->startAnimating();
}

void PlayerViewController::showLoadingView(const std::optional<std::string>& text, bool background) {
    // Only one overlay at a time: a call made while one is shown is ignored, even when its text
    // differs.
    if (loadingView_) return;
    auto overlay = View::make<platform::widgets::ProgressHud>(view().bounds());
    overlay->setIdentifier("loadingView");
    // The first one is made before the screen has turned on its side: it turns with the screen.
    overlay->setAutoresizingMask(View::FlexibleWidth | View::FlexibleHeight);
    if (text) overlay->setLabelText(*text);
    overlay->setDimBackground(background);
    // One flag sets both the dimming and the busy indicator.
    overlay->setTaskInProgress(background);
    overlay->setRemoveFromSuperViewOnHide(true);
    view().addSubview(overlay);
    // The top bar, the episode panel and the volume bar are raised above the overlay, so close and
    // the episode list stay usable while it shows.
    view().bringSubviewToFront(view_nav_.get());
    if (view_submovies_) view().bringSubviewToFront(view_submovies_.get());
    view().bringSubviewToFront(view_volume_.get());
    // An ad on screen stays above everything of the player until it closes.
    if (customAdView_ && customAdView_->superview() == &view())
        view().bringSubviewToFront(customAdView_.get());
    overlay->show(true);
    loadingView_ = overlay;
}

void PlayerViewController::hideLoadingView() {
    if (!loadingView_) return;
    // Hides without animation, then removes and drops the overlay, so the next showLoadingView
    // makes a new one.
    loadingView_->hide(false);
    loadingView_->removeFromSuperview();
    loadingView_.reset();
}

void PlayerViewController::viewValues() {
    const std::string title = videoInfo_ ? videoInfo_->title().value_or("") : "";
    const std::string episode = videoPlay_ ? videoPlay_->title().value_or("") : "";
    // For episode types the episode title sits between the two fixed strings after the series
    // title; otherwise the two titles are joined with a hyphen.
    lb_title_->setText(canChooseOther_ ? title + "第" + episode + "集" : title + "-" + episode);
    // In a list of 5 episodes, index 3 enables next (4 < 5), but index 4 does not (5 < 5 is
    // false).
    btn_next_->setEnabled(canChooseOther_ && episodeInList_ && currentVideoIndex_ + 1 < subMovies_.size());
}

void PlayerViewController::loadServerTip() {
    // Without a request client, no notice is asked for.
    if (!comm_) return;
    comm_->setNeedDecrypt(true);
    // The API client escapes each value.
    platform::Json params{{"subid", videoPlay_ ? videoPlay_->vid().value_or("") : ""}};
    // When buildUrl fails, an empty URL is requested; the reply is tagged "vnotice" and must be
    // decrypted.
    comm_->startRequestGet(Communication::buildUrl("vnotice.php", 0).value_or(""), "vnotice", params);
}

void PlayerViewController::bringControlsToFront() {
    View& root = view();
    // Restores the stacking order: the notice bar lowest and the large lock button highest, then
    // the episode panel above all the controls, and any ad above everything.
    for (const auto& v : std::initializer_list<std::shared_ptr<View>>{
             view_server_tip_, view_tip_, view_nav_, view_bottom_, view_progress_, view_volume_,
             view_definition_, btn_big_lock_ctrl_})
        root.bringSubviewToFront(v.get());
    if (canChooseOther_ && view_submovies_) root.bringSubviewToFront(view_submovies_.get());
    if (customAdView_) root.bringSubviewToFront(customAdView_.get());
}
