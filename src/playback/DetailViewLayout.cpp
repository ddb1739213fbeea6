// The detail screen's views: building the layout, filling it from the detail, the site menu, the
// pages, the tabs, the episode grid and the last-watched tip.
#include "playback/DetailViewController.h"

#include <cmath>

#include <cairo.h>
#include <glib.h>

#include "core/AppState.h"
#include "core/CommonFunction.h"
#include "core/SqliteHandle.h"
#include "frame/ImageHelpers.h"
#include "platform/images/ImageLoader.h"
#include "platform/ui/Application.h"
#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/NavigationBar.h"
#include "playback/DetailContent.h"

using namespace platform::ui;
using platform::widgets::SegmentedControl;
using platform::widgets::SegmentTextStyle;
using platform::widgets::SelectionIndicator;

namespace {

// Fixed spacing and sizes of the layout. kAfterFill and kTipDelay are in seconds: they are the
// waits before the grid's height is read and before the last-watched tip is shown once the detail
// has filled the views.
constexpr double kPadding = 10;
constexpr double kPosterWidth = 138;
constexpr double kPosterHeight = 200;
constexpr double kSegmentHeight = 30;
constexpr double kUpdateHeight = 61;
constexpr double kIntroLineSpacing = 6;
constexpr double kAfterFill = 0.1;
constexpr double kTipDelay = 0.5;

// Turns one visual-format string into constraints on `root`. A format that yields no constraints
// only logs a warning with the parser's error, so a typo in a view or metric name leaves that part
// of the layout unconstrained rather than stopping the screen.
void addFormat(View& root, const std::string& format, LayoutFormatOptions options, const LayoutMetrics& metrics,
               const LayoutViews& views) {
    std::string error;
    auto constraints = LayoutConstraint::constraintsWithVisualFormat(format, options, metrics, views, &error);
    if (constraints.empty()) g_warning("detail layout: %s: %s", format.c_str(), error.c_str());
    root.addConstraints(constraints);
}

// A height constraint with no second item, so its constant is the height itself and starts at 0.
// The caller keeps it and sets the constant later, which lets a view stay collapsed until there is
// something to show.
std::shared_ptr<LayoutConstraint> heightOf(View& root, const std::shared_ptr<View>& view) {
    auto c = LayoutConstraint::constraintWithItem(view, LayoutAttribute::Height, LayoutRelation::Equal, LayoutItem(),
                                                  LayoutAttribute::NotAnAttribute, 1, 0);
    root.addConstraint(c);
    return c;
}

// Lines up `view`'s vertical centre with that of `on`; both must already be in `root`'s hierarchy.
void centreVertically(View& root, const std::shared_ptr<View>& view, const std::shared_ptr<View>& on) {
    root.addConstraint(LayoutConstraint::constraintWithItem(view, LayoutAttribute::CenterY, LayoutRelation::Equal, on,
                                                            LayoutAttribute::CenterY, 1, 0));
}

// The picture's shape in one colour: the buttons of the dark bar are drawn light.
std::shared_ptr<Image> inColour(const std::shared_ptr<Image>& picture, Color colour) {
    // A missing picture, such as an image name that finds nothing, gives no image rather than a
    // blank one.
    if (!picture) return nullptr;
    // The new surface has the picture's pixel size, and the result gets the picture's scale, so
    // the tinted copy draws at the same point size.
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, picture->pixelWidth(), picture->pixelHeight());
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgba(cr, colour.r, colour.g, colour.b, colour.a);
    // A mask uses only the picture's alpha: every visible pixel takes `colour`, keeping its own
    // opacity, and transparent pixels stay transparent.
    cairo_mask_surface(cr, picture->surface(), 0, 0);
    cairo_destroy(cr);
    auto result = Image::fromSurface(surface, picture->scale());
    cairo_surface_destroy(surface);
    return result;
}

// An action that reaches the screen only while it lives: its views (the bar's button among them)
// may outlive it, held by an animation, a cell or the bar.
auto whileAlive(const std::shared_ptr<DetailViewController>& screen, void (DetailViewController::*method)()) {
    // The lambda keeps only a weak pointer, so a control holding the action does not keep the
    // screen alive. Once the screen is gone, a tap does nothing.
    return [weak = std::weak_ptr<DetailViewController>(screen), method](Control&) {
        if (auto alive = weak.lock()) ((*alive).*method)();
    };
}

// Creates a view of type T set up for auto layout, adds it to `parent`, and returns it so the
// caller can style it and name it in the formats.
template <class T = View>
std::shared_ptr<T> addTo(View& parent) {
    auto v = View::newAutoLayoutView<T>();
    parent.addSubview(v);
    return v;
}

} // namespace

// The fact labels of the info column: white text with a black shadow, so they read over the
// blurred header whatever its colours. The label is not added to any view; the caller places it.
std::shared_ptr<Label> DetailViewController::createLabel() {
    auto label = View::newAutoLayoutView<Label>();
    label->setTextColor(Color::white());
    label->setFont(Font::systemFontOfSize(13));
    label->setShadowColor(Color::black());
    label->setShadowOffset({0.3, 0.3});
    return label;
}

// Builds every view once, hidden where empty, and fixes the layout. videoInfoValue fills it later.
// Must run before the client is created, because the reply's handler expects these views to exist.
void DetailViewController::viewSetup() {
    // W is the screen's upright width. Every width below derives from it, so the layout does not
    // follow rotation.
    const double W = Screen::mainScreen().uprightWidth();
    View& root = view();
    const auto screen = self();

    // A custom bar view needs an explicit frame; 22 by 22 is the icon's size in the bar.
    btn_favorite_ = Button::buttonWithType(ButtonType::Custom);
    btn_favorite_->setFrame(Rect(0, 0, 22, 22));
    btn_favorite_->setIdentifier("btn_favorite");
    btn_favorite_->addTarget(this, whileAlive(screen, &DetailViewController::btn_event_favorite),
                             ControlEvent::TouchUpInside);
    // The right bar button is this reminder button. showFailure clears the right items, so it
    // disappears when the detail cannot be shown.
    navigationItem().setRightBarButtonItems({BarButtonItem::withCustomView(btn_favorite_)});
    // The bar's own back arrow is drawn for light bars; over this screen's dark bar a light one
    // goes back instead.
    auto back = Button::buttonWithType(ButtonType::Custom);
    // Like the other actions, the back button holds the screen weakly. It pops only while the
    // screen still has a navigation controller.
    back->setFrame(Rect(0, 0, 30, 30));
    back->setImage(Image::named("player_icon_back"));
    back->setIdentifier("back");
    std::weak_ptr<DetailViewController> weak = screen;
    back->addTarget(
        this,
        [weak](Control&) {
            if (auto screen = weak.lock())
                if (auto* nav = screen->navigationController()) nav->popViewControllerAnimated(true);
        },
        ControlEvent::TouchUpInside);
    navigationItem().setLeftBarButtonItems({BarButtonItem::withCustomView(back)});

    // The bars are translucent over the header. Until the header shows (while loading, after a
    // failure) this strip of the header's colour lies under them, so their buttons stand out.
    view_bars_backdrop_ = addTo<View>(root);
    // Same grey as the header's own background, so there is no visible seam when the header
    // appears over it.
    view_bars_backdrop_->setBackgroundColor(Color::rgb255(44, 44, 44));
    view_bars_backdrop_->setUserInteractionEnabled(false);
    scroll_main_ = addTo<ScrollView>(root);
    // The scroll view stays hidden until videoInfoValue shows it, so a failed or pending load
    // shows only the mask and the backdrop strip.
    scroll_main_->setHidden(true);

    img_view_header_ = addTo<ImageView>(*scroll_main_);
    img_view_header_->setBackgroundColor(Color::rgb255(44, 44, 44));
    img_view_header_->setUserInteractionEnabled(true);
    img_view_header_->setContentMode(ContentMode::ScaleAspectFill);
    img_view_header_->setClipsToBounds(true);
    img_poster_ = addTo<ImageView>(*img_view_header_);
    view_info_ = addTo<View>(*img_view_header_);

    view_rating_ = addTo<View>(*view_info_);
    starLabel_ = addTo<StarLabel>(*view_rating_);
    lb_rating_ = createLabel();
    view_rating_->addSubview(lb_rating_);
    // Pointers to the members let one loop create the six labels, store them and add each one to
    // the info column.
    for (auto* label : {&lb_year_, &lb_area_, &lb_director_, &lb_performer_, &lb_genres_, &lb_source_}) {
        *label = createLabel();
        view_info_->addSubview(*label);
    }
    // The source label carries only this fixed prefix; btn_source_ beside it shows the site's
    // title.
    lb_source_->setText("来源:");
    btn_source_ = addTo<Button>(*view_info_);
    btn_source_->titleLabel().setFont(Font::systemFontOfSize(13));
    btn_source_->setTitleColor(Color::white());
    btn_source_->setTitleShadowColor(Color::black());
    btn_source_->titleLabel().setShadowOffset({0.3, 0.3});
    btn_source_->addTarget(this, whileAlive(screen, &DetailViewController::showSiteMenu),
                           ControlEvent::TouchUpInside);

    // The tip stays hidden until historyTip finds a viewing to report. It sits in the info column
    // between the source line and the play button.
    view_history_tip_ = addTo<View>(*view_info_);
    view_history_tip_->setBackgroundColor(Color::white(1, 0.6));
    view_history_tip_->layer().setCornerRadius(4);
    view_history_tip_->setHidden(true);
    // The triangle under the tip's bubble. It is a sublayer of the tip view, so it hides with it,
    // and historyTipLayout places it.
    cornersLayer_ = CornersLayer::create();
    cornersLayer_->setFrame(Rect(0, 0, 12, 6));
    cornersLayer_->setStorkeColor(Color::rgb255(229, 229, 229));
    cornersLayer_->setFillColor(Color::white(1, 0.6));
    cornersLayer_->setBackgroundColor(Color::clear());
    view_history_tip_->layer().addSublayer(cornersLayer_);
    lb_history_tip_ = addTo<Label>(*view_history_tip_);
    lb_history_tip_->setFont(Font::systemFontOfSize(12));
    lb_history_tip_->setTextColor(Color::rgb255(102, 102, 102));

    btn_play_ = addTo<Button>(*view_info_);
    btn_play_->setBackgroundColor(Color::rgb255(245, 13, 38));
    btn_play_->setTitle("播放");
    btn_play_->setTitleColor(Color::white());
    btn_play_->titleLabel().setFont(Font::systemFontOfSize(16));
    btn_play_->layer().setCornerRadius(3);
    btn_play_->setImage(Image::named("btn_img_play"));
    btn_play_->setTitleEdgeInsets(EdgeInsets{0, -10, 0, 0});
    btn_play_->addTarget(this, whileAlive(screen, &DetailViewController::btn_event_play),
                         ControlEvent::TouchUpInside);

    btn_download_ = addTo<Button>(*view_info_);
    btn_download_->setBackgroundColor(Color::rgb255(236, 236, 236));
    btn_download_->setTitle("下载");
    btn_download_->setTitleColor(Color::rgb255(68, 68, 68));
    btn_download_->titleLabel().setFont(Font::systemFontOfSize(15));
    btn_download_->layer().setCornerRadius(3);
    btn_download_->setImage(Image::named("btn_img_download"));
    btn_download_->setTitleEdgeInsets(EdgeInsets{0, -6, 0, 0});
    btn_download_->layer().setShadowColor(Color::black());
    btn_download_->layer().setShadowOpacity(0.1);
    btn_download_->layer().setShadowOffset({1, 1});
    btn_download_->addTarget(this, whileAlive(screen, &DetailViewController::btn_event_toDwonload),
                             ControlEvent::TouchUpInside);
    // The download button is hidden while the app is in review. Its constraints stay in place, so
    // the play button's width does not change.
    btn_download_->setHidden(AppState::shared().inReview());

    view_native_ad_ = addTo<View>(*scroll_main_);
    view_native_ad_->setBackgroundColor(Color::rgb255(240, 240, 245));

    view_update_ = addTo<View>(*scroll_main_);
    view_update_sub_ = addTo<View>(*view_update_);
    view_update_sub_->setBackgroundColor(Color::rgb255(252, 248, 227));
    view_update_sub_->layer().setCornerRadius(4);
    // The update strip's box stays hidden unless the detail reports an update. view_update_ itself
    // keeps a height of 0 until then, through updateConstraint_.
    view_update_sub_->setHidden(true);
    lb_update_ = addTo<Label>(*view_update_sub_);
    lb_update_->setFont(Font::systemFontOfSize(13));
    lb_update_->setTextColor(Color::rgb255(138, 109, 59));
    lb_update_->setNumberOfLines(2);
    btn_favorite2_ = addTo<Button>(*view_update_sub_);
    btn_favorite2_->layer().setCornerRadius(3);
    btn_favorite2_->titleLabel().setFont(Font::systemFontOfSize(13));
    btn_favorite2_->setTitleColor(Color::rgb255(242, 242, 242));
    // Both reminder buttons, this one and the one in the bar, run the same action, and
    // changeBtnImage keeps their looks in step.
    btn_favorite2_->addTarget(this, whileAlive(screen, &DetailViewController::btn_event_favorite),
                              ControlEvent::TouchUpInside);

    seg_control_ = addTo<SegmentedControl>(*scroll_main_);
    seg_control_->setSectionTitles({"选集", "简介"});
    seg_control_->setFixedSegmentWidth(120);
    seg_control_->setBackgroundColor(Color::rgb255(243, 243, 243));
    seg_control_->setTitleTextStyle(SegmentTextStyle{Font::systemFontOfSize(14), Color::rgb255(96, 96, 96)});
    seg_control_->setSelectedTitleTextStyle(
        SegmentTextStyle{Font::boldSystemFontOfSize(14), Color::rgb255(86, 181, 59)});
    seg_control_->setSelectionIndicator(SelectionIndicator::Arrow);
    seg_control_->setSelectionIndicatorHeight(7);
    seg_control_->setSelectionIndicatorColor(Color::white());
    seg_control_->setDividerColor(Color::rgb255(196, 196, 196));
    // Segment 0 shows the episode grid and its page strip; segment 1 shows the introduction.
    // changeMoivesOrIntro reads the selected index.
    seg_control_->addTarget(this, whileAlive(screen, &DetailViewController::changeMoivesOrIntro),
                            ControlEvent::ValueChanged);

    seg_changeMoviesPage_ = addTo<SegmentedControl>(*scroll_main_);
    seg_changeMoviesPage_->setFixedSegmentWidth(100);
    seg_changeMoviesPage_->setTitleTextStyle(SegmentTextStyle{Font::systemFontOfSize(13), Color::rgb255(96, 96, 96)});
    // The page strip's titles are set by changeSite only when a site has two or more pages.
    seg_changeMoviesPage_->addTarget(this, whileAlive(screen, &DetailViewController::changeMoviePage),
                                     ControlEvent::ValueChanged);

    // The grid does not scroll. tbConstraint_ is set to its content height, so the outer scroll
    // view scrolls the whole screen, grid included.
    cv_submovies_ = View::newAutoLayoutView<CollectionView>();
    cv_submovies_->setCollectionViewLayout(CollectionViewFlowLayout::create());
    cv_submovies_->setBackgroundColor(Color::white());
    // The grid holds the screen as a raw data source and delegate. The destructor clears both
    // before the screen goes.
    cv_submovies_->setDataSource(this);
    cv_submovies_->setDelegate(this);
    cv_submovies_->setScrollEnabled(false);
    cv_submovies_->registerClass(kCellIdentifier);
    scroll_main_->addSubview(cv_submovies_);

    view_intro_ = addTo<View>(*scroll_main_);
    view_intro_->setHidden(true);
    lb_intro_ = addTo<Label>(*view_intro_);
    lb_intro_->setFont(Font::systemFontOfSize(13));
    lb_intro_->setTextColor(Color::rgb255(102, 102, 102));
    lb_intro_->setNumberOfLines(0);
    // W - 20 leaves the 10-point padding on each side of the introduction. The same value is the
    // lb_w metric that fixes the label's width in the last format.
    lb_intro_->setPreferredMaxLayoutWidth(W - 20);

    // Worked through for W = 375: cover_y is -155 and poster_y is 165. view_info_w is 375 - 138 -
    // 30 = 207, so padding, poster, padding, column and padding add up to 10 + 138 + 10 + 207 + 10
    // = 375, exactly the width.
    const LayoutMetrics metrics{{"m_w", W},
                                {"cover_h", W},
                                {"cover_y", 220 - W},
                                {"poster_y", std::fabs(220 - W - 10)},
                                {"poster_w", kPosterWidth},
                                {"poster_h", kPosterHeight},
                                {"kPadding", kPadding},
                                {"view_info_w", W - kPosterWidth - 30},
                                {"vspace", 2},
                                {"lb_w", lb_intro_->preferredMaxLayoutWidth()}};
    // Every name used in the formats below must be a key here. A missing one only produces the
    // warning in addFormat.
    const LayoutViews views{{"view_bars_backdrop", view_bars_backdrop_},
                            {"scroll_main", scroll_main_},
                            {"img_view_header", img_view_header_},
                            {"img_poster", img_poster_},
                            {"view_info", view_info_},
                            {"view_rating", view_rating_},
                            {"starLabel", starLabel_},
                            {"lb_rating", lb_rating_},
                            {"lb_year", lb_year_},
                            {"lb_area", lb_area_},
                            {"lb_director", lb_director_},
                            {"lb_performer", lb_performer_},
                            {"lb_genres", lb_genres_},
                            {"lb_source", lb_source_},
                            {"btn_source", btn_source_},
                            {"view_history_tip", view_history_tip_},
                            {"lb_history_tip", lb_history_tip_},
                            {"btn_play", btn_play_},
                            {"btn_download", btn_download_},
                            {"view_native_ad", view_native_ad_},
                            {"view_update", view_update_},
                            {"view_update_sub", view_update_sub_},
                            {"lb_update", lb_update_},
                            {"btn_favorite2", btn_favorite2_},
                            {"seg_control", seg_control_},
                            {"seg_changeMoviesPage", seg_changeMoviesPage_},
                            {"cv_submovies", cv_submovies_},
                            {"view_intro", view_intro_},
                            {"lb_intro", lb_intro_}};
    auto add = [&](const char* format, LayoutFormatOptions options = LayoutFormatNone) {
        addFormat(root, format, options, metrics, views);
    };
    // The backdrop spans the width and runs from the top of the root view down to the bottom of
    // the top layout guide, covering exactly the bars.
    add("|[view_bars_backdrop]|");
    add("V:|[view_bars_backdrop]");
    root.addConstraint(LayoutConstraint::constraintWithItem(view_bars_backdrop_, LayoutAttribute::Bottom,
                                                            LayoutRelation::Equal, topLayoutGuide(),
                                                            LayoutAttribute::Bottom, 1, 0));
    // The width of m_w is asked at priority 500, so the pins to both edges win wherever the two
    // disagree.
    add("|[scroll_main(==m_w@500)]|");
    // The scroll view starts cover_y above or below the root view's top. With the header W tall,
    // the header's bottom edge lands 220 points below the root's top: for W = 375 that is -155 +
    // 375.
    add("V:|-(cover_y)-[scroll_main]|");
    add("|[img_view_header(==m_w)]|");
    // One vertical chain stacks the header, native card, update strip, tabs, page strip, grid and
    // introduction. The alignment gives all of them the header's edges, and the trailing 10 fixes
    // the content's height.
    add("V:|[img_view_header(==cover_h)][view_native_ad][view_update][seg_control(==35)][seg_changeMoviesPage]"
        "[cv_submovies][view_intro]-10-|",
        AlignAllLeading | AlignAllTrailing);
    // Top and bottom alignment makes the info column exactly as tall as the poster, 200 points,
    // with its top at the poster's.
    add("|-kPadding-[img_poster(==poster_w)]-kPadding-[view_info(==view_info_w)]-kPadding-|",
        AlignAllTop | AlignAllBottom);
    // For W = 375, the poster starts 165 down the 375-point header and ends at 365, 10 points
    // above the header's bottom edge.
    add("V:|-poster_y-[img_poster(==poster_h)]");
    // The rating row is 15 points tall. The five fact lines below it share lb_area's height and
    // are spaced by 2 points.
    add("V:|[view_rating(==15)]-vspace-[lb_area]-vspace-[lb_year(==lb_area)]-vspace-[lb_director(==lb_area)]"
        "-vspace-[lb_performer(==lb_area)]-vspace-[lb_genres(==lb_area)]",
        AlignAllLeading | AlignAllTrailing);
    add("|[view_rating]|");
    add("|[starLabel(==62)]-2-[lb_rating]|");
    centreVertically(root, starLabel_, view_rating_);
    centreVertically(root, lb_rating_, view_rating_);
    // The column's lower part runs down to its bottom edge, so the facts, source line, tip and
    // 34-point play button must share the poster's 200 points.
    add("V:[lb_genres]-5-[lb_source(==18)]-5-[view_history_tip]-8-[btn_play(==34)]|", AlignAllLeading);
    add("[lb_source][btn_source]", AlignAllTop | AlignAllBottom);
    // Equal widths split the column: for W = 375, each button is (207 - 10) / 2 = 98.5 points
    // wide, with the download button ending at the column's right edge.
    add("[btn_play]-kPadding-[btn_download(==btn_play)]|", AlignAllTop | AlignAllBottom);
    // The tip's bubble is as large as its text, up to the width of the column. The five lines of
    // facts give up a little of their height for it where the column is short.
    add("[view_history_tip]-(>=0)-|");
    add("|-6-[lb_history_tip]-6-|");
    add("V:|-2-[lb_history_tip]-2-|");
    for (const auto& label : {lb_area_, lb_year_, lb_director_, lb_performer_, lb_genres_})
        label->setContentCompressionResistancePriority(700, 1);
    add("|-10-[view_update_sub]-10-|");
    // Insets at priority 500 let view_update_ collapse to a height of 0 without a conflict when
    // there is no update.
    add("V:|-8@500-[view_update_sub]-8@500-|");
    add("|-10-[lb_update]-[btn_favorite2(==75)]-10-|");
    centreVertically(root, lb_update_, view_update_);
    centreVertically(root, btn_favorite2_, view_update_);
    add("V:[btn_favorite2(==28@500)]");
    // These five height constraints start at 0 and are kept as members. videoInfoValue,
    // changeSite, changeMoivesOrIntro and cvHeight change their constants to show or collapse each
    // part.
    updateConstraint_ = heightOf(root, view_update_);
    nativeAdConstraint_ = heightOf(root, view_native_ad_);
    segConstraint_ = heightOf(root, seg_changeMoviesPage_);
    tbConstraint_ = heightOf(root, cv_submovies_);
    lbConstraint_ = heightOf(root, lb_intro_);
    add("V:|-kPadding-[lb_intro]|");
    add("|-kPadding-[lb_intro(==lb_w)]-kPadding-|");
}

// Fills the views from videoInfo_, which must already be set, as apiRequestDidSucceed does before
// calling this. It also picks the first site, builds the site menu, and starts the timers for the
// grid's height and the tip.
void DetailViewController::videoInfoValue() {
    const VideoInfo& info = *videoInfo_;
    scroll_main_->setHidden(false);
    // The header runs up under the translucent bars, but the content rests below them: the scroll
    // view is inset by the bars' height and starts scrolled to that inset.
    const double barsHeight = topLayoutGuideLength();
    // The inset and scroll offset are set only when the bars' height differs from the current
    // inset. For bars 64 points tall, the top inset becomes 64 and the offset -64, showing the
    // content from just below the bars.
    if (scroll_main_->contentInset().top != barsHeight) {
        EdgeInsets insets = scroll_main_->contentInset();
        insets.top = barsHeight;
        scroll_main_->setContentInset(insets);
        scroll_main_->setContentOffset(Point{0, -barsHeight});
    }
    setTitle(info.title().value_or(""));

    const std::string poster = info.poster().value_or("");
    std::weak_ptr<DetailViewController> weak = self();
    // The callback holds the screen weakly and drops the image if the screen has gone. A failed
    // load leaves the grey header background.
    platform::images::ImageLoader::shared().load(poster, [weak](std::shared_ptr<Image> image, const std::string&) {
        auto screen = weak.lock();
        if (!screen || !image) return;
        // Coarse JPEG first: the blur then works on a smaller, softer picture.
        auto coarse = Image::fromData(image->jpegData(0.00001));
        auto blurred = blurredImage(coarse ? coarse : image, 1.0);
        // Clips a square as wide as the blurred picture from its top-left corner. Where the clip
        // gives nothing, the whole blurred picture is used.
        const double side = blurred->pixelWidth();
        auto square = CommonFunction::clipImage(blurred, Rect(0, 0, side, side));
        screen->img_view_header_->setImage(square ? square : blurred);
    });
    platform::images::ImageLoader::shared().setImage(img_poster_, poster);

    lb_year_->setText(DetailContent::infoText("年份:", info.year()));
    lb_area_->setText(DetailContent::infoText("地区:", info.area()));
    lb_director_->setText(DetailContent::infoText("导演:", info.director()));
    lb_performer_->setText(DetailContent::infoText("主演:", info.performer()));
    lb_genres_->setText(DetailContent::infoText("类型:", info.genres()));

    lb_intro_->setText(info.intro().value_or(""));
    lb_intro_->setLineSpacing(kIntroLineSpacing);
    // The introduction's height is measured now, with its text and line spacing applied, and kept
    // for when the introduction tab is chosen.
    lbIntroHeight_ = lb_intro_->intrinsicContentSize().height;

    double rating = 0;
    // g_ascii_strtod reads the dot as the decimal point in any locale. Text that does not start
    // with a number gives 0 stars.
    if (info.rating()) rating = g_ascii_strtod(info.rating()->c_str(), nullptr);
    starLabel_->setStar(rating);
    lb_rating_->setText(DetailContent::ratingText(info));

    // sitesTitle_ has the same length as sites_, so a non-empty list guarantees a first site. With
    // no sites, the grid stays empty and the source button keeps no title.
    if (!sitesTitle_.empty()) {
        currentSite_ = sites_.front();
        changeSite();
        btn_source_->setTitle(currentSite_->title().value_or(""));
        // The menu and the drop-down arrow exist only with two or more sites. With one site, the
        // source button just shows its title and showSiteMenu does nothing.
        if (sitesTitle_.size() >= 2) {
            btn_source_->setImage(Image::named("icon_arrow_drop_down"));
            siteMenu_ = MultipleItemMenu::init(viewPtr(), "请选视频来源");
            siteMenu_->buildView(sitesTitle_);
            siteMenu_->setDelegate(self());
            btnSourceEdgeInsets();
        }
    }

    showRatingPromptIfDue();

    // Without an update, updateConstraint_ keeps its constant of 0 and the strip takes no space.
    if (info.updated()) {
        view_update_sub_->setHidden(false);
        lb_update_->setText(DetailContent::updateText(info));
        updateConstraint_->setConstant(kUpdateHeight);
    }

    // The grid's content height is read only after the reload has had time to lay out, 0.1 seconds
    // later. The tip waits 0.5 seconds. Both timers capture `this` directly, and leave() cancels
    // them.
    cv_submovies_->reloadData();
    cvHeightTimer_.start(kAfterFill, [this] { cvHeight(); });
    tipTimer_.start(kTipDelay, [this] { historyTip(); });
}

// Follows isCollected_, which viewWillAppear reads from the favourites file. The bar's outline
// icon is tinted white for the dark bar.
void DetailViewController::changeBtnImage() {
    if (isCollected_) {
        btn_favorite2_->setTitle("取消提醒");
        btn_favorite2_->setBackgroundColor(Color::rgba(0, 0, 0, 0.2));
        btn_favorite_->setImage(Image::named("btn_icon_fav_select"));
    } else {
        btn_favorite2_->setTitle("+更新提醒");
        btn_favorite2_->setBackgroundColor(Color::rgb255(220, 85, 76));
        btn_favorite_->setImage(inColour(Image::named("btn_icon_fav_unselect"), Color::white()));
    }
}

// Does nothing with fewer than two sites, since no menu is built then.
void DetailViewController::showSiteMenu() {
    if (sitesTitle_.size() >= 2 && siteMenu_) siteMenu_->show();
}

void DetailViewController::menuItemDidClick(MultipleItemMenu&, unsigned index) {
    // An index past the sites list is ignored. The menu's entries are built from sitesTitle_, in
    // the same order as sites_.
    if (index >= sites_.size()) return;
    currentSite_ = sites_[index];
    changeSite();
    // The shown page stays, unless the new site has no page of that index.
    const auto& pages = currentSite_->siteSubMovies();
    const long pageCount = pages ? static_cast<long>(pages->size()) : 0;
    // For example, if page index 2 was shown and the new site has two pages, the index goes back
    // to 0 and the page strip's selection follows.
    if (currentPageIndex_ >= pageCount) {
        currentPageIndex_ = 0;
        seg_changeMoviesPage_->setSelectedSegmentIndex(0);
    }
    btn_source_->setTitle(currentSite_->title().value_or(""));
    btnSourceEdgeInsets();
    // The tip is looked up again, because historyTip asks for the viewing on the current site.
    historyTip();
    cv_submovies_->reloadData();
    // The grid's height is re-read only on the episodes tab. On the introduction tab,
    // tbConstraint_ must stay 0 so the hidden grid takes no space.
    if (seg_control_->selectedSegmentIndex() == 0) cvHeightTimer_.start(kAfterFill, [this] { cvHeight(); });
}

// Retitles the page strip from the current site's pages and sets its height. It does not change
// the selected page; callers handle currentPageIndex_.
void DetailViewController::changeSite() {
    const auto& pages = currentSite_ ? currentSite_->siteSubMovies() : std::nullopt;
    if (pages && pages->size() >= 2) {
        std::vector<std::string> titles;
        for (const auto& page : *pages)
            titles.push_back(std::to_string(page ? page->min() : 0) + "-" + std::to_string(page ? page->max() : 0));
        seg_changeMoviesPage_->setSectionTitles(std::move(titles));
        segConstraint_->setConstant(kSegmentHeight);
    } else {
        segConstraint_->setConstant(0);
    }
}

void DetailViewController::changeMoviePage() {
    // The segment's index is used as it stands. shownEpisodes falls back to page 0 if it is out of
    // range.
    currentPageIndex_ = seg_changeMoviesPage_->selectedSegmentIndex();
    cv_submovies_->reloadData();
    cvHeightTimer_.start(kAfterFill, [this] { cvHeight(); });
}

void DetailViewController::changeMoivesOrIntro() {
    if (seg_control_->selectedSegmentIndex() == 0) {
        cv_submovies_->setHidden(false);
        seg_changeMoviesPage_->setHidden(false);
        view_intro_->setHidden(true);
        // Lays out first, so the grid's content size reflects the shown page before its height is
        // copied into tbConstraint_.
        cv_submovies_->layoutIfNeeded();
        tbConstraint_->setConstant(cv_submovies_->contentSize().height);
        lbConstraint_->setConstant(0);
        const auto& pages = currentSite_ ? currentSite_->siteSubMovies() : std::nullopt;
        // The page strip comes back only for a site with two or more pages, as in changeSite.
        segConstraint_->setConstant(pages && pages->size() >= 2 ? kSegmentHeight : 0);
    } else {
        cv_submovies_->setHidden(true);
        seg_changeMoviesPage_->setHidden(true);
        view_intro_->setHidden(false);
        tbConstraint_->setConstant(0);
        lbConstraint_->setConstant(lbIntroHeight_);
        segConstraint_->setConstant(0);
    }
}

// Sets the grid's height to its laid-out content, then updates the bottom inset for the banner
// strip.
void DetailViewController::cvHeight() {
    cv_submovies_->layoutIfNeeded();
    tbConstraint_->setConstant(cv_submovies_->contentSize().height);
    insetForBanner();
}

void DetailViewController::insetForBanner() {
    // The banner strip lies over the bottom of the scroll view: the content scrolls clear of it
    // while the strip is there, and reaches the bottom again once it has gone.
    double bottom = 0;
    // The banner counts only while it is a direct subview of the root view and visible. The root
    // is laid out first, so the banner's frame height is current.
    if (view_ad_banner_ && view_ad_banner_->superview() == &view() && !view_ad_banner_->hidden()) {
        view().layoutIfNeeded();
        bottom = view_ad_banner_->frame().height();
    }
    EdgeInsets insets = scroll_main_->contentInset();
    // The inset is left alone when unchanged, so repeated calls do not disturb the scroll view.
    if (insets.bottom == bottom) return;
    insets.bottom = bottom;
    scroll_main_->setContentInset(insets);
}

void DetailViewController::btnSourceEdgeInsets() {
    btn_source_->setImageAfterTitle(); // title left, arrow right
}

// Chooses between the tip with "继续" and no tip with "播放". It also sets history_, which the play
// button uses to pick its episode.
void DetailViewController::historyTip() {
    if (!videoInfo_) return;
    // Without a site, the newest viewing of the title on any site.
    history_ = SqliteHandle::queryHistory(std::nullopt, videoInfo_->vid(),
                                          currentSite_ ? currentSite_->site() : std::nullopt);
    const auto text = history_ ? DetailContent::historyTipText(videoInfo_->vtype().value_or(""), *history_)
                               : std::nullopt;
    if (!text) {
        // A film always starts from the top of its list.
        history_.reset();
        btn_play_->setTitle("播放");
        view_history_tip_->setHidden(true);
        return;
    }
    lb_history_tip_->setText(*text);
    view_history_tip_->setHidden(false);
    btn_play_->setTitle("继续");
    // The tip is laid out right after its text is set, so the triangle follows the new height.
    historyTipLayout();
}

void DetailViewController::historyTipLayout() {
    // The bubble's height follows its text: the triangle is placed once the bubble has its size
    // for the text it shows, so that it hangs under the bubble's bottom edge.
    view().layoutIfNeeded();
    // The triangle is placed 30 points in from the bubble's left, 3 points below its bottom edge.
    cornersLayer_->setPosition({30, view_history_tip_->frame().height() + 3});
}

// Returns a copy of the shown page's episodes. An out-of-range page index, such as 3 with two
// pages, shows page 0. A missing page or episode list gives none.
std::vector<std::shared_ptr<VideoPlay>> DetailViewController::shownEpisodes() const {
    if (!currentSite_ || !currentSite_->siteSubMovies()) return {};
    const auto& pages = *currentSite_->siteSubMovies();
    if (pages.empty()) return {};
    const size_t index = currentPageIndex_ >= 0 && size_t(currentPageIndex_) < pages.size() ? size_t(currentPageIndex_) : 0;
    const auto& page = pages[index];
    if (!page || !page->subMovies()) return {};
    return *page->subMovies();
}

int DetailViewController::collectionViewNumberOfItemsInSection(CollectionView&, int) {
    return static_cast<int>(shownEpisodes().size());
}

std::shared_ptr<CollectionViewCell> DetailViewController::collectionViewCellForItemAtIndexPath(CollectionView& cv,
                                                                                               IndexPath path) {
    // Reused cells keep their label, found again by tag, so the label is built only the first time
    // a cell is used.
    auto cell = cv.dequeueReusableCellWithReuseIdentifier(kCellIdentifier, path);
    cell->setBackgroundColor(Color::rgb255(237, 239, 237));
    cell->layer().setBorderWidth(0.6);
    cell->layer().setBorderColor(Color::rgb255(218, 222, 218));
    cell->layer().setCornerRadius(2);
    auto label = std::dynamic_pointer_cast<Label>(cell->viewWithTag(kCellLabelTag));
    if (!label) {
        label = View::make<Label>();
        label->setTag(kCellLabelTag);
        label->setFont(Font::systemFontOfSize(13));
        label->setTextColor(Color::rgb255(68, 68, 68));
        label->setLineBreakMode(LineBreakMode::TruncatingMiddle);
        const Rect b = cell->bounds();
        // The cell's style is fixed when its label is built. One column gives an inset,
        // left-aligned label with a shadow; more columns give a centred label filling the cell.
        if (DetailContent::gridColumns(videoInfo_ ? videoInfo_->vtype() : std::nullopt) == 1) {
            label->setFrame(Rect(b.x() + 10, b.y(), b.width() - 20, b.height()));
            cell->layer().setBorderColor(Color::rgb255(220, 220, 230));
            cell->layer().setShadowOpacity(0.1);
            cell->layer().setShadowOffset({0, 1});
        } else {
            label->setFrame(b);
            label->setTextAlignment(TextAlignment::Center);
        }
        cell->contentView()->addSubview(label);
    }
    const auto episodes = shownEpisodes();
    // A row past the current list shows an empty label instead of reading out of range. An episode
    // without a title shows "(null)".
    const auto& episode = path.row < static_cast<int>(episodes.size()) ? episodes[size_t(path.row)] : nullptr;
    label->setText(episode ? episode->title().value_or("(null)") : "");
    return cell;
}

void DetailViewController::collectionViewDidSelectItemAtIndexPath(CollectionView&, IndexPath path) {
    const auto episodes = shownEpisodes();
    // Rows outside the current page's episodes are ignored; any other row goes to checkPlayMethod.
    if (path.row >= 0 && path.row < static_cast<int>(episodes.size())) checkPlayMethod(episodes[size_t(path.row)]);
}

std::optional<Size> DetailViewController::collectionViewLayoutSizeForItemAtIndexPath(CollectionView&,
                                                                                     CollectionViewFlowLayout&,
                                                                                     IndexPath) {
    // Every cell is 38 points tall. Its width comes from the screen's width and the column count
    // for the title's kind.
    const int columns = DetailContent::gridColumns(videoInfo_ ? videoInfo_->vtype() : std::nullopt);
    return Size{DetailContent::cellWidth(Screen::mainScreen().uprightWidth(), columns), 38};
}

std::optional<EdgeInsets> DetailViewController::collectionViewLayoutInsetForSectionAtIndex(CollectionView&,
                                                                                          CollectionViewFlowLayout&,
                                                                                          int) {
    // 8 points above the first row and 15 on the other sides; these insets and the spacings below
    // shape the grid, together with cellWidth.
    return EdgeInsets{8, 15, 15, 15};
}

std::optional<double> DetailViewController::collectionViewLayoutMinimumLineSpacingForSectionAtIndex(
    CollectionView&, CollectionViewFlowLayout&, int) {
    // 12 points between rows.
    return 12;
}

std::optional<double> DetailViewController::collectionViewLayoutMinimumInteritemSpacingForSectionAtIndex(
    CollectionView&, CollectionViewFlowLayout&, int) {
    // At least 15 points between cells in a row.
    return 15;
}
