/*
 * Checks the CommonFunction helpers that build views and images. On the view side these are the
 * clear table footer, a one-colour line layer and the blue text button for navigation bars. On the
 * image side they are clipping, single-colour fills, fitting a size to a width, shrinking by the
 * shorter side and drawing text into a copy. Pixel checks use a picture drawn with cairo and
 * compare colours within a small tolerance, because rendering rounds channels to 8 bits.
 */
#include "core/CommonFunction.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TableView.h"

#include <gtest/gtest.h>

#include <cairo.h>

using namespace platform::ui;

namespace {

// A tolerance of 0.02 per channel absorbs 8-bit rounding, since 1/255 is about 0.004.
bool near(Color a, Color b) {
    return std::abs(a.r - b.r) < 0.02 && std::abs(a.g - b.g) < 0.02 && std::abs(a.b - b.b) < 0.02 &&
           std::abs(a.a - b.a) < 0.02;
}

// A 4x4-pixel image: left half red, right half blue.
std::shared_ptr<Image> halves() {
    // Left columns 0 and 1 are filled red and columns 2 and 3 blue, so any clip's colour tells
    // which half it came from.
    auto out = Image::blank({4, 4});
    cairo_t* cr = cairo_create(out->surface());
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_rectangle(cr, 0, 0, 2, 4);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_rectangle(cr, 2, 0, 2, 4);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_mark_dirty(out->surface());
    return out;
}

TEST(CommonFunctionViewsTest, TableLayerAndNavigationButton) {
    auto table = View::make<TableView>();
    // The helper gives the table a clear, empty footer view.
    CommonFunction::setExtraCellLineHidden(*table);
    ASSERT_TRUE(table->tableFooterView());
    EXPECT_EQ(table->tableFooterView()->backgroundColor(), Color::clear());

    auto line = CommonFunction::layerBorder(Rect(0, 43.5, 320, 0.5), Color::rgb255(220, 220, 220));
    EXPECT_EQ(line->frame(), Rect(0, 43.5, 320, 0.5));
    EXPECT_EQ(line->backgroundColor(), Color::rgb255(220, 220, 220));

    auto button = CommonFunction::navButton("编辑");
    EXPECT_EQ(button->titleForState(ControlStateNormal), "编辑");
    EXPECT_EQ(button->titleColorForState(ControlStateNormal), Color::rgba(0.01, 0.48, 0.98, 1));
    EXPECT_EQ(button->titleColorForState(ControlStateHighlighted), Color::rgba(0.01, 0.48, 0.98, 0.2));
    EXPECT_EQ(button->titleLabel().font().pointSize(), 16);
}

TEST(CommonFunctionViewsTest, ImagesAreClippedFilledAndCompressed) {
    auto image = halves();
    ASSERT_TRUE(image);
    // The clip covers x 2 to 4 and y 0 to 2, which lies wholly in the blue half, so even its first
    // pixel is blue.
    auto right = CommonFunction::clipImage(image, Rect(2, 0, 2, 2));
    ASSERT_TRUE(right);
    EXPECT_EQ(right->pixelWidth(), 2);
    EXPECT_EQ(right->pixelHeight(), 2);
    EXPECT_TRUE(near(right->pixelAt(0, 0), Color::rgba(0, 0, 1)));

    auto filled = CommonFunction::createImageFromColor(Color::rgba(0, 1, 0), {3, 2});
    EXPECT_EQ(filled->size(), (Size{3, 2}));
    EXPECT_TRUE(near(filled->pixelAt(2, 1), Color::rgba(0, 1, 0)));

    // Scales to the target width and keeps the aspect: 200 by 100 at width 100 gives 100 by 50. A
    // width that is already right gives an empty rect.
    EXPECT_EQ(CommonFunction::compressForWidth({200, 100}, 100), Rect(0, 0, 100, 50));
    EXPECT_EQ(CommonFunction::compressForWidth({100, 100}, 100), Rect());

    EXPECT_EQ(CommonFunction::imageCompress(nullptr, 10), nullptr);
    auto wide = CommonFunction::createImageFromColor(Color::black(), {100, 50});
    // Compresses by the shorter side. For 100 by 50 the shorter side is 50, below the 60 limit, so
    // the same image comes back. At 25 both sides halve, giving 50 by 25.
    EXPECT_EQ(CommonFunction::imageCompress(wide, 60), wide); // shorter side below
    EXPECT_EQ(CommonFunction::imageCompress(wide, 25)->size(), (Size{50, 25}));
    auto square = CommonFunction::createImageFromColor(Color::black(), {100, 100});
    EXPECT_EQ(CommonFunction::imageCompress(square, 100), square); // square: not above the side
    // For the square, a limit equal to the side returns the image itself, while 40 scales it to 40
    // by 40.
    EXPECT_EQ(CommonFunction::imageCompress(square, 40)->size(), (Size{40, 40}));
}

TEST(CommonFunctionViewsTest, TextIsDrawnIntoACopy) {
    auto white = CommonFunction::createImageFromColor(Color::white(), {60, 30});
    auto drawn = CommonFunction::drawText("字", white, {2, 2}, Font::systemFontOfSize(20), Color::black());
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->size(), white->size());
    // Stops at the first dark pixel; finding one is enough to show the glyph was drawn on white.
    bool dark = false;
    for (int x = 0; x < drawn->pixelWidth() && !dark; ++x)
        for (int y = 0; y < drawn->pixelHeight() && !dark; ++y)
            dark = drawn->pixelAt(x, y).r < 0.5;
    EXPECT_TRUE(dark);
    EXPECT_TRUE(near(white->pixelAt(10, 10), Color::white())); // the original is untouched
}

} // namespace
