// "Title ▾" buttons: the arrow stands right of its title, the gap apart, drawn in the title's
// colour. Here on buttons of our own in the fonts, widths and colours the screens use; the
// screens' own buttons are checked as the screens build them (playback/TitleArrowButtonsTest).
#include "platform/render/Renderer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace platform::ui;
using platform::render::Renderer;

namespace {

// titleThenImage centres title, gap and image as one pair in the content rect. In the first case,
// 26 + gap + 13 takes the 43 points left after two 8.5-point margins in a 60-point width. The
// title is centred vertically at (24 − 16) / 2 = 4 and the arrow at (24 − 8) / 2 = 8. When the
// pair does not fit, the title shrinks to what is left, 40 − 10 − gap. An empty part drops the gap
// and leaves the other part centred.
TEST(TitleArrowButton, TitleFirstThenTheArrowThePairCentred) {
    struct Case {
        const char* name;
        Rect content;
        Size title, image;
        Rect wantTitle, wantImage;
    };
    const Case cases[] = {
        {"room to spare", Rect(0, 0, 60, 24), {26, 16}, {13, 8}, Rect(8.5, 4, 26, 16), Rect(38.5, 8, 13, 8)},
        {"content offset", Rect(5, 2, 60, 24), {26, 16}, {13, 8}, Rect(13.5, 6, 26, 16), Rect(43.5, 10, 13, 8)},
        {"a long title gives way", Rect(0, 0, 40, 20), {50, 16}, {10, 6}, Rect(0, 2, 26, 16), Rect(30, 7, 10, 6)},
        {"no arrow: no gap", Rect(0, 0, 60, 24), {26, 16}, {0, 0}, Rect(17, 4, 26, 16), Rect(43, 12, 0, 0)},
        {"no title: no gap", Rect(0, 0, 60, 24), {0, 0}, {12, 8}, Rect(24, 12, 0, 0), Rect(24, 8, 12, 8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = Button::titleThenImage(c.content, c.title, c.image, Button::kArrowGap);
        EXPECT_EQ(f.title, c.wantTitle);
        EXPECT_EQ(f.image, c.wantImage);
    }
}

// The largest difference of any single colour channel, with alpha ignored.
double distance(Color a, Color b) {
    return std::max({std::fabs(a.r - b.r), std::fabs(a.g - b.g), std::fabs(a.b - b.b)});
}

// Buttons styled as the four screens' are, each on its own background; drawn one under another.
TEST(TitleArrowButton, InEachScreensStyleTheArrowStandsBesideItsTitleInAColourThatShows) {
    struct Case {
        const char* name;
        const char* title;
        const char* image;
        double fontSize;
        Color titleColour, background;
        double width; // 0: as wide as it needs
    };
    const Case cases[] = {
        {"detail site", "腾讯视频", "icon_arrow_drop_down", 13, Color::white(), Color::white(0.2), 0},
        {"channel filter", "筛选", "arrow_down", 13, Color::rgb255(153, 153, 153), Color::white(), 60},
        {"player definition", "高清", "player_arrow_drop_down", 15, Color::rgb255(186, 186, 186),
         Color::white(0.1), 60},
        {"picker definition", "高清", "player_arrow_drop_down", 13, Color::rgb255(68, 68, 68),
         Color::rgb255(236, 236, 236), 60},
    };
    const double rowHeight = 32;
    auto sheet = View::make(Rect(0, 0, 120, rowHeight * std::size(cases)));
    std::vector<std::shared_ptr<Button>> buttons;
    // Each case gets its own 32-point row in its background colour. The button sits 10 points in
    // and 4 down, 24 points high.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        auto row = View::make(Rect(0, rowHeight * i, 120, rowHeight));
        row->setBackgroundColor(c.background);
        auto button = Button::buttonWithType(ButtonType::Custom);
        button->titleLabel().setFont(Font::systemFontOfSize(c.fontSize));
        button->setTitleColor(c.titleColour);
        button->setTitle(c.title);
        button->setImage(Image::named(c.image));
        button->setImageAfterTitle();
        // A width of 0 takes the button's intrinsic width, so the title and arrow fill it exactly.
        const double width = c.width > 0 ? c.width : button->intrinsicContentSize().width;
        button->setFrame(Rect(10, 4, width, 24));
        row->addSubview(button);
        sheet->addSubview(row);
        buttons.push_back(button);
    }
    // Lays out the tree so that title and image frames are placed before they are read below.
    sheet->layoutIfNeeded();
    if (const char* keep = std::getenv("TAVEX_KEEP_PNG")) Renderer::writePng(*sheet, keep, 2);
    auto bmp = Renderer::snapshot(*sheet, 2);

    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        auto& b = *buttons[i];
        const Rect title = b.titleLabel().frame(), arrow = b.imageView().frame();
        ASSERT_GT(title.width(), 0);
        ASSERT_GT(arrow.width(), 0);
        // The gap must match kArrowGap exactly, both parts must stay inside the button, and their
        // centres must align to within a point.
        EXPECT_DOUBLE_EQ(arrow.minX() - title.maxX(), Button::kArrowGap);
        EXPECT_GE(title.minX(), 0);
        EXPECT_LE(arrow.maxX(), b.bounds().width() + 1e-9);
        EXPECT_NEAR(title.midY(), arrow.midY(), 1);
        // The arrow is drawn in the title's colour, and that colour stands out from the row.
        const Rect inSheet = b.convertRect(arrow, sheet.get());
        // Finds the pixel within the arrow's area, at scale 2, that differs most from the row's
        // background. It must be near the title's colour and differ clearly from the background.
        Color strongest = c.background;
        for (int y = int(inSheet.minY() * 2); y < int(inSheet.maxY() * 2); ++y)
            for (int x = int(inSheet.minX() * 2); x < int(inSheet.maxX() * 2); ++x)
                if (distance(bmp->pixel(x, y), c.background) > distance(strongest, c.background))
                    strongest = bmp->pixel(x, y);
        EXPECT_LT(distance(strongest, c.titleColour), 0.05);
        EXPECT_GT(distance(strongest, c.background), 0.3);
    }
}

} // namespace
