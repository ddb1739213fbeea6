/*
 * Tests small shared widgets and image helpers by laying them out or rendering them, then reading
 * frames, image sizes and pixels. Each test builds its own views and needs no fixture. Several
 * tests run ordered steps in which each step depends on the state left by the ones before: scroll
 * offsets against a load-more helper, and windows shown, re-keyed and dropped before each
 * screenshot. Worked numbers in the comments below trace how each expected size or colour follows
 * from the inputs.
 */
#include "frame/CornersLayer.h"
#include "frame/ImageHelpers.h"
#include "frame/StarLabel.h"
#include "frame/TableTip.h"
#include "frame/TableViewLoadMore.h"
#include "frame/VerLayoutButton.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

#include <cairo.h>
#include <gtest/gtest.h>

using namespace platform::ui;

namespace {

// StarLabel ignores the frame it is given and sizes itself to 62 by 12. The coloured top image is
// cut to a width in proportion to rating over 10, so 5 gives 31 and 7.5 gives 46.5. A rating of 0
// hides it.
TEST(StarLabelTest, ColouredStarsFollowTheRating) {
    auto stars = View::make<StarLabel>(Rect(50, 50, 100, 30));
    EXPECT_EQ(stars->frame(), Rect(0, 0, 62, 12));
    EXPECT_TRUE(stars->topImg()->hidden());
    EXPECT_TRUE(stars->maskImg()->hidden());
    struct Case {
        double rating;
        bool shown;
        double width;
    } cases[] = {{0, false, 0}, {5, true, 31}, {10, true, 62}, {7.5, true, 46.5}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.rating);
        stars->setStar(c.rating);
        stars->layoutIfNeeded();
        // The mask stays visible for every rating, 0 included.
        EXPECT_FALSE(stars->maskImg()->hidden());
        EXPECT_EQ(stars->topImg()->hidden(), !c.shown);
        if (!c.shown) continue;
        auto img = stars->topImg()->image();
        EXPECT_NEAR(img->size().width, c.width, 0.01);
        // Cut in pixels of the 2x picture: the whole share of the stars, not half of it.
        EXPECT_NEAR(img->pixelWidth(), c.width * img->scale(), 1);
        // The top view follows the cut image: left aligned, and centred on the label's height of
        // 12.
        EXPECT_NEAR(stars->topImg()->frame().width(), c.width, 0.5);
        EXPECT_EQ(stars->topImg()->frame().x(), 0);
        EXPECT_EQ(stars->topImg()->frame().midY(), 6);
    }
}

TEST(TableTipTest, PictureCentredAt140OnA320By480Table) {
    auto table = View::make<TableView>(Rect(0, 0, 320, 480), TableViewStyle::Plain);
    // tip() installs a header the size of the table, holding an image and then a label in that
    // subview order, which the casts below rely on.
    tip(*table, "加载失败,请稍候再试.");
    auto header = table->tableHeaderView();
    ASSERT_TRUE(header);
    EXPECT_EQ(header->frame().size, (platform::Size{320, 480}));
    auto image = std::dynamic_pointer_cast<ImageView>(header->subviews().at(0));
    auto label = std::dynamic_pointer_cast<Label>(header->subviews().at(1));
    ASSERT_TRUE(image && label);
    // The picture is centred across the 320-point width at y 140, and the text sits 20 points
    // below the picture's bottom.
    EXPECT_EQ(image->center(), (Point{160, 140}));
    EXPECT_EQ(label->frame().y(), image->frame().maxY() + 20);
    EXPECT_EQ(label->text(), "加载失败,请稍候再试.");
    EXPECT_EQ(label->font().pointSize(), 15);
    EXPECT_EQ(label->textColor(), Color::rgb255(153, 153, 153));
    EXPECT_EQ(label->textAlignment(), TextAlignment::Center);
}

struct Rows : TableViewDataSource {
    // Thirty-six placeholder rows. This vector is the data that addRows later appends to.
    std::vector<int> rows = std::vector<int>(36);
    int tableViewNumberOfRowsInSection(TableView&, int) override { return int(rows.size()); }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView&, IndexPath) override {
        return View::make<TableViewCell>(TableViewCellStyle::Default, std::string("r"));
    }
};

TEST(TableViewLoadMoreTest, TriggersOncePastTenPointsUntilEndLoading) {
    auto table = View::make<TableView>(Rect(0, 0, 320, 480), TableViewStyle::Plain);
    Rows data;
    table->setDataSource(&data);
    table->reloadData();
    // With 1000 of content in a 480-high table, the bottom is reached at offset 520, so 10 points
    // past it is 530.
    table->setContentSize({320, 1000});
    auto target = std::make_shared<int>(0);
    TableViewLoadMore more;
    more.setTableView(table);
    more.setLoadTarget(target);
    more.setLoadMoreAction([t = target.get()] { ++*t; });

    struct Step {
        double offsetY;
        bool allow;
        int loads;
    } steps[] = {
        {530.5, false, 0}, // loading not allowed yet
        {530.0, true, 0},  // exactly 10 past the end
        {530.5, true, 1},
        {560.0, true, 1}, // still loading
    };
    // The steps share state and run in order. 530.0 does not pass the 10-point margin, 530.5
    // passes it and starts one load, and 560 adds nothing while that load runs.
    for (auto& s : steps) {
        SCOPED_TRACE(s.offsetY);
        more.setAllowLoad(s.allow);
        table->setContentOffset({0, s.offsetY});
        more.scrolling(*table);
        EXPECT_EQ(*target, s.loads);
    }
    EXPECT_TRUE(more.loading());
    EXPECT_EQ(table->tableFooterView().get(), &more.footerView());
    // While loading, the footer is 40 high, with its spinner centred at half its width and y 20.
    EXPECT_EQ(more.footerView().frame().height(), 40);
    EXPECT_TRUE(more.activityView().isAnimating());
    EXPECT_EQ(more.activityView().center(), (Point{more.footerView().frame().width() / 2, 20}));

    // endLoading collapses the footer to an empty frame and stops the spinner, so the same 560
    // offset starts a second load.
    more.endLoading();
    EXPECT_FALSE(more.loading());
    EXPECT_FALSE(more.activityView().isAnimating());
    EXPECT_EQ(table->tableFooterView()->frame(), Rect(0, 0, 0, 0));
    more.scrolling(*table);
    EXPECT_EQ(*target, 2);

    // A target that is gone is not called, but the footer still shows.
    more.endLoading();
    // After this reset only loading() is checked, because the int the action counts into belonged
    // to target.
    target.reset();
    more.scrolling(*table);
    EXPECT_TRUE(more.loading());

    std::vector<int> fresh(18, 7);
    // The 18 new rows are appended after the existing 36, giving 54, and the table reports that
    // count afterwards.
    more.addRows(data.rows, fresh);
    EXPECT_EQ(data.rows.size(), 54u);
    EXPECT_EQ(table->numberOfRowsInSection(0), 54);
    // insertionPaths(36, 18) covers rows 36 through 53 of section 0.
    auto paths = TableViewLoadMore::insertionPaths(36, 18);
    EXPECT_EQ(paths.front(), IndexPath::forRow(36, 0));
    EXPECT_EQ(paths.back(), IndexPath::forRow(53, 0));
    table->setDataSource(nullptr);
}

// Within 0 to 1 the cases fit a box of 40 × level + 1, so 0.3 gives 13 and 0.05 gives 3. Levels
// outside that range, 2 and −1, get 21, the box of level 0.5.
TEST(ImageHelpersTest, BlurBoxSizes) {
    struct Case {
        double level;
        int box;
    } cases[] = {{0.5, 21}, {0.3, 13}, {2, 21}, {-1, 21}, {0, 1}, {1, 41}, {0.05, 3}};
    for (auto& c : cases)
        EXPECT_EQ(blurBoxSize(c.level), c.box) << c.level;
}

TEST(ImageHelpersTest, BlurSpreadsABoxExtendsEdgesAndDropsAlpha) {
    // A 5 by 5 picture at scale 1: black, with one white pixel at (2, 2).
    auto img = Image::blank({5, 5}, 1);
    cairo_t* cr = cairo_create(img->surface());
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, 2, 2, 1, 1);
    cairo_fill(cr);
    cairo_destroy(cr);

    // With a 3 by 3 box, each pixel whose box takes in (2, 2) becomes 1/9 white, as at (1, 1) and
    // (3, 2). (0, 0) is two pixels away and stays black.
    auto blurred = blurredImage(img, 0.05); // a 3 x 3 box
    ASSERT_NE(blurred, img);
    EXPECT_EQ(blurred->pixelWidth(), 5);
    EXPECT_NEAR(blurred->pixelAt(1, 1).r, 1.0 / 9, 0.01);
    EXPECT_NEAR(blurred->pixelAt(3, 2).g, 1.0 / 9, 0.01);
    EXPECT_EQ(blurred->pixelAt(0, 0).r, 0);
    EXPECT_EQ(blurredImage(img, 0)->pixelAt(2, 2), Color::white()); // a 1 x 1 box changes nothing

    // A uniform picture stays uniform up to its edges; transparency is not kept.
    auto clearRed = Image::withColor(Color::rgba(1, 0, 0, 0.5), {4, 4});
    auto b = blurredImage(clearRed, 1);
    EXPECT_EQ(b->pixelAt(0, 0).a, 1);
    EXPECT_NEAR(b->pixelAt(0, 0).r, b->pixelAt(2, 2).r, 0.005);
    // A null input gives a null result.
    EXPECT_EQ(blurredImage(nullptr, 0.5), nullptr);
}

TEST(ImageHelpersTest, OneColourPictureAndScreenshot) {
    auto dot = imageWithColor(Color::rgba(0, 1, 0));
    EXPECT_EQ(dot->size(), (platform::Size{1, 1}));
    EXPECT_EQ(dot->scale(), 1);
    EXPECT_EQ(dot->pixelAt(0, 0), Color::rgba(0, 1, 0));

    auto window = View::make<Window>(Rect(0, 0, 320, 568));
    window->setBackgroundColor(Color::rgba(0, 0, 1));
    window->makeKeyAndVisible();
    // The key window's blue background fills the whole 320 by 568 picture.
    auto shot = screenshot();
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->size(), (platform::Size{320, 568}));
    EXPECT_EQ(shot->pixelAt(10, 10), Color::rgba(0, 0, 1));
}

// Every window shows in the picture, back to front by level and then by the order they were
// shown, whichever one is key.
TEST(ImageHelpersTest, ScreenshotDrawsEveryWindowInOrder) {
    // Builds a window with the given frame and colour without showing it.
    auto window = [](Rect frame, Color colour) {
        auto w = View::make<Window>(frame);
        w->setBackgroundColor(colour);
        return w;
    };
    const Color red = Color::rgba(1, 0, 0), green = Color::rgba(0, 1, 0), blue = Color::rgba(0, 0, 1);
    auto alert = window(Rect(0, 0, 100, 100), blue);
    // The alert level keeps this window on top, even though it is made key first and the others
    // later.
    alert->setWindowLevel(Window::kLevelAlert);
    alert->makeKeyAndVisible();
    auto banner = window(Rect(0, 200, 320, 50), green);
    banner->makeKeyAndVisible();
    auto main = window(Rect(0, 0, 320, 568), red);
    main->makeKeyAndVisible(); // key, and above the banner, but under the alert
    auto hidden = window(Rect(0, 400, 320, 50), green);
    // A hidden window is left out, so (200, 420) shows the red main window instead.
    hidden->setHidden(true);

    // The colour at a point of the screen, whatever the screen's scale.
    auto at = [](double x, double y) {
        auto shot = screenshot();
        // Pixel coordinates are points times the main screen's scale. A null screenshot gives
        // clear, which fails every colour check.
        const double scale = Screen::mainScreen().scale();
        return shot ? shot->pixelAt(int(x * scale), int(y * scale)) : Color::clear();
    };
    EXPECT_EQ(at(50, 50), blue);
    EXPECT_EQ(at(200, 220), red);
    EXPECT_EQ(at(200, 420), red);

    // Making the banner key again moves it above main, so (200, 220) turns green.
    banner->makeKeyAndVisible();
    EXPECT_EQ(at(200, 220), green);
    alert.reset(); // a window that is gone draws nothing
    EXPECT_EQ(at(50, 50), red);
}

TEST(CornersLayerTest, FillsADownwardTriangle) {
    auto host = View::make(Rect(0, 0, 20, 10));
    host->setBackgroundColor(Color::white());
    // A 20 by 10 triangle whose full top edge narrows to a tip at the bottom middle. Inside is
    // red, with no green; outside, the white host has full green.
    auto tri = CornersLayer::create();
    tri->setFrame(Rect(0, 0, 20, 10));
    tri->setFillColor(Color::rgba(1, 0, 0));
    tri->setStorkeColor(Color::black());
    host->layer().addSublayer(tri);
    auto bmp = platform::render::Renderer::snapshot(*host);
    EXPECT_EQ(bmp->pixel(10, 2).g, 0); // inside, near the top middle
    EXPECT_EQ(bmp->pixel(10, 8).g, 0); // the tip
    EXPECT_EQ(bmp->pixel(1, 8).g, 1);  // outside, lower left
    EXPECT_EQ(bmp->pixel(18, 8).g, 1); // outside, lower right
}

TEST(VerLayoutButtonTest, ImageOnTopTitleBelow) {
    auto b = View::make<VerLayoutButton>(Rect(0, 0, 60, 60));
    b->setImage(Image::withColor(Color::black(), {22, 22}));
    b->setTitle("下载");
    b->layoutIfNeeded();
    // With a 60 by 60 button and a 22 by 22 image, the image is centred across the width at the
    // top, with centre y 11. The title starts at y 30, spans the full width and is centred.
    EXPECT_EQ(b->imageView().center(), (Point{30, 11}));
    EXPECT_EQ(b->titleLabel().frame().y(), 30);
    EXPECT_EQ(b->titleLabel().frame().x(), 0);
    EXPECT_EQ(b->titleLabel().frame().width(), 60);
    EXPECT_EQ(b->titleLabel().textAlignment(), TextAlignment::Center);
}

} // namespace
