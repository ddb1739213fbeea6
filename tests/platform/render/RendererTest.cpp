/*
 * Checks the renderer and the drawing code under it by building small view trees, layers, pictures
 * or text styles, rendering them into a Bitmap and reading pixels back against expected colours
 * within a small tolerance. The cases cover where views land when scrolled and clipped, which
 * views are skipped, group alpha, corners, borders, shadows, sublayers, PNG and JPEG output, and
 * per-character text colours. Other cases count the scaled copies a picture keeps and the text
 * layouts a TextLayout builds. The last case checks where Chinese text breaks. Helpers make
 * coloured boxes, pictures split into red and blue halves, and white canvases at a chosen scale.
 */
#include "platform/render/Renderer.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "support/TempDir.h"

#include <cairo.h>
#include <cmath>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

using namespace platform::ui;
using platform::render::Bitmap;
using platform::render::Renderer;

namespace {

// Makes a view with frame r filled by colour c; most trees below are built from these.
std::shared_ptr<View> box(Rect r, Color c) {
    auto v = View::make(r);
    v->setBackgroundColor(c);
    return v;
}

// Compares all four channels, alpha included, within 0.02. Points must therefore be sampled away
// from antialiased edges. The trace names the spot when a channel fails.
void expectColor(const Bitmap& bmp, int x, int y, Color want, const char* what) {
    Color got = bmp.pixel(x, y);
    SCOPED_TRACE(std::string(what) + " at " + std::to_string(x) + "," + std::to_string(y));
    EXPECT_NEAR(got.r, want.r, 0.02);
    EXPECT_NEAR(got.g, want.g, 0.02);
    EXPECT_NEAR(got.b, want.b, 0.02);
    EXPECT_NEAR(got.a, want.a, 0.02);
}

const Color red = Color::rgba(1, 0, 0), blue = Color::rgba(0, 0, 1), white = Color::white();

TEST(RendererTest, PlacesClipsFadesAndSkipsViews) {
    auto root = box(Rect(0, 0, 100, 100), white);

    // A parent scrolled by 10 points that clips its child to its bounds.
    auto clip = box(Rect(10, 10, 40, 40), Color::clear());
    // The bounds origin of x 10 scrolls the content left by 10. The child at x 20 in the clip
    // lands at 10 + 20 − 10 = 20 on the root, and y 0..20 lands at 10..30. Its 100-point width
    // would reach x 120, but the clip's frame ends at 10 + 40 = 50.
    clip->setClipsToBounds(true);
    clip->setBounds(Rect(10, 0, 40, 40));
    clip->addSubview(box(Rect(20, 0, 100, 20), red)); // shows at x 20..50 of the root, clipped at 50
    root->addSubview(clip);

    // A hidden view and a view with alpha 0 must both leave the root's white untouched.
    auto hidden = box(Rect(60, 60, 10, 10), red);
    hidden->setHidden(true);
    root->addSubview(hidden);
    auto transparent = box(Rect(70, 60, 10, 10), red);
    transparent->setAlpha(0);
    root->addSubview(transparent);

    // Alpha applies to the view and its children as one group: the child over its parent does
    // not show the parent through it.
    auto faded = box(Rect(60, 80, 20, 20), blue);
    // Group alpha composites the red child onto its blue parent first, then blends the group at
    // half over white. That gives (1, 0.5, 0.5) at root x 60..70 and (0.5, 0.5, 1) at 70..80.
    // Applying alpha to each view on its own would let the blue show through the red.
    faded->setAlpha(0.5);
    faded->addSubview(box(Rect(0, 0, 10, 20), red));
    root->addSubview(faded);

    // Scale defaults to 1, so the bitmap is as wide in pixels as the root is in points.
    auto bmp = Renderer::snapshot(*root);
    ASSERT_EQ(bmp->width(), 100);
    expectColor(*bmp, 25, 15, red, "scrolled child");
    expectColor(*bmp, 15, 15, white, "left of the scrolled child");
    expectColor(*bmp, 55, 15, white, "clipped part");
    expectColor(*bmp, 65, 65, white, "hidden view");
    expectColor(*bmp, 75, 65, white, "alpha 0 view");
    expectColor(*bmp, 65, 90, Color::rgba(1, 0.5, 0.5), "red child at half alpha over white");
    expectColor(*bmp, 75, 90, Color::rgba(0.5, 0.5, 1), "blue parent at half alpha over white");
}

// Draws a ring with a bare arc, as the widgets do.
class RingView : public View {
  public:
    // cairo_arc adds a line from any current point to the start of the arc. The ring therefore
    // draws cleanly only if the renderer hands this view a context with no path left over from the
    // label. The ring's centre lands at root (50, 10), and its stroke covers x 54..56 on the
    // right.
    void draw(cairo_t* cr) override {
        cairo_set_source_rgb(cr, 1, 0, 0);
        cairo_set_line_width(cr, 2);
        cairo_arc(cr, 10, 10, 5, 0, 6.2832);
        cairo_stroke(cr);
    }

  protected:
    using View::View;
    // The inherited constructors are protected; befriending View lets View's code, such as the
    // View::make call below, construct it.
    friend class View;
};

TEST(RendererTest, AViewDrawsOnAnEmptyPathWhateverWasDrawnBefore) {
    auto root = box(Rect(0, 0, 80, 60), white);
    auto label = View::make<Label>(Rect(0, 35, 40, 20));
    label->setText("文字");
    root->addSubview(label);
    root->addSubview(View::make<RingView>(Rect(40, 0, 20, 20)));
    auto bmp = Renderer::snapshot(*root);
    // These two points lie between the end of the label's text and the ring's start, where a stray
    // connecting line would show up as red.
    expectColor(*bmp, 25, 22, white, "between the text and the ring");
    expectColor(*bmp, 30, 18, white, "between the text and the ring");
    expectColor(*bmp, 54, 10, red, "the ring");
}

// This test renders at scale 2, so every point becomes 2 pixels.
TEST(RendererTest, CornersBordersLayersAndScale) {
    auto root = box(Rect(0, 0, 60, 40), white);
    auto round = box(Rect(0, 0, 40, 40), red);
    // A radius of half the 40-point side turns the box into a circle, so the pixel at (2, 2) lies
    // outside it.
    round->layer().setCornerRadius(20);
    // A 2-point border covers pixel rows 0..3 at the top of the circle, so pixel y 1 reads blue.
    round->layer().setBorderWidth(2);
    round->layer().setBorderColor(blue);
    root->addSubview(round);
    auto sub = platform::ui::Layer::create();
    sub->setFrame(Rect(44, 0, 16, 16));
    // The drawer works in the layer's own coordinates. Its 8 × 8 square covers root points 44..52,
    // which is pixels 88..104. That range includes the blue sample at 90 and leaves the one at
    // 110, still inside the 16-point layer, white.
    sub->drawer = [](cairo_t* cr, const Layer&) {
        cairo_set_source_rgb(cr, 0, 0, 1);
        cairo_rectangle(cr, 0, 0, 8, 8);
        cairo_fill(cr);
    };
    root->layer().addSublayer(sub);

    // The root is 60 points wide, so scale 2 gives a bitmap 120 pixels wide.
    auto bmp = Renderer::snapshot(*root, 2);
    ASSERT_EQ(bmp->width(), 120);
    expectColor(*bmp, 2, 2, white, "outside the rounded corner");
    expectColor(*bmp, 40, 40, red, "middle of the circle");
    expectColor(*bmp, 40, 1, blue, "border at the top");
    expectColor(*bmp, 90, 6, blue, "layer drawing");
    expectColor(*bmp, 110, 6, white, "beyond the layer drawing");
}

TEST(RendererTest, ShadowFallsBelowAnOpaqueView) {
    auto root = box(Rect(0, 0, 40, 40), white);
    auto card = box(Rect(10, 10, 20, 10), white);
    card->layer().setShadowColor(Color::black());
    // With opacity 1, offset 4 and radius 0, the shadow is a solid copy of the card at y 14..24.
    // Only the band 20..24 stays visible below the white card, which is drawn over it.
    card->layer().setShadowOpacity(1);
    card->layer().setShadowOffset({0, 4});
    card->layer().setShadowRadius(0);
    root->addSubview(card);
    auto bmp = Renderer::snapshot(*root);
    EXPECT_LT(bmp->pixel(20, 22).r, 0.6); // under the card
    EXPECT_EQ(bmp->pixel(20, 15).r, 1);   // the card itself stays white
    EXPECT_EQ(bmp->pixel(20, 30).r, 1);   // past the offset
}

TEST(RendererTest, WritesPngAndDrawsText) {
    support::TempDir dir;
    auto root = box(Rect(0, 0, 120, 30), white);
    auto label = View::make<Label>(Rect(0, 0, 120, 30));
    label->setText("加载中");
    label->setFont(Font::systemFontOfSize(20));
    root->addSubview(label);
    std::string path = dir.file("label.png");
    // The PNG is read back through cairo to prove it is a valid file at scale 1 (120 pixels wide).
    ASSERT_TRUE(Renderer::writePng(*root, path));
    auto img = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(cairo_surface_status(img), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(img), 120);
    cairo_surface_destroy(img);
    // Some pixel of the text is dark.
    auto bmp = Renderer::snapshot(*root);
    // Stops at the first pixel darker than 0.3 in red; any glyph pixel is enough.
    bool dark = false;
    for (int x = 0; x < 120 && !dark; ++x)
        for (int y = 0; y < 30 && !dark; ++y)
            dark = bmp->pixel(x, y).r < 0.3;
    EXPECT_TRUE(dark);
    std::string error;
    // The directory does not exist, so writing fails, and the optional fourth argument receives a
    // non-empty message.
    EXPECT_FALSE(Renderer::writePng(*root, dir.file("missing/x.png"), 1, &error));
    EXPECT_FALSE(error.empty());
}

} // namespace

namespace {

TEST(RendererTest, PicturesOfViewsComeFromTheRenderer) {
    auto root = box(Rect(0, 0, 50, 50), white);
    auto inner = box(Rect(20, 20, 10, 10), red);
    root->addSubview(inner);
    // The inner view is rendered on its own from its own origin, so pixel (5, 5) falls inside its
    // red 10 × 10 square rather than at root (5, 5).
    auto img = Image::imageOfView(*inner, 1);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->pixelAt(5, 5), red);
}

} // namespace

namespace {

// Whether some pixel in the columns [x0, x1) is mostly of the colour's dominant channel.
bool hasInkOf(const Bitmap& bmp, int x0, int x1, int height, bool wantRed) {
    // Antialiased pixels blended with white keep both r and b high, so they count for neither
    // colour. Only solid glyph pixels count.
    for (int x = x0; x < x1; ++x)
        for (int y = 0; y < height; ++y) {
            const Color c = bmp.pixel(x, y);
            if (wantRed ? (c.r > 0.6 && c.b < 0.4) : (c.b > 0.6 && c.r < 0.4)) return true;
        }
    return false;
}

TEST(RendererTest, ColorRunsPaintTheirCharactersAndLineSpacingIsMeasured) {
    auto root = box(Rect(0, 0, 200, 30), white);
    auto label = View::make<Label>(Rect(0, 0, 200, 30));
    label->setFont(Font::systemFontOfSize(20));
    label->setText("下载中 (3)");
    label->setTextColor(blue);
    // The run counts characters: 下载中 is three characters but nine UTF-8 bytes.
    label->setColorRuns({{0, 3, red}}); // the first three characters, not bytes
    root->addSubview(label);
    // This width marks where the red run should end. The checks below leave 2 points on either
    // side for antialiasing at the boundary.
    const double redEnd = TextMeasure::measure("下载中", label->font()).width;
    auto bmp = Renderer::snapshot(*root);
    EXPECT_TRUE(hasInkOf(*bmp, 0, int(redEnd) - 2, 30, true));
    EXPECT_FALSE(hasInkOf(*bmp, 0, int(redEnd) - 2, 30, false));
    EXPECT_TRUE(hasInkOf(*bmp, int(redEnd) + 2, 200, 30, false));
    EXPECT_FALSE(hasInkOf(*bmp, int(redEnd) + 2, 200, 30, true));

    // A new text drops the runs; a run past the end is cut, not a fault.
    label->setText("下载");
    // Setting new text cleared the runs set for the old text.
    EXPECT_TRUE(label->colorRuns().empty());
    // The first run reaches far past the two characters, and the second starts beyond them. Both
    // are cut to the text, and the second character still draws red.
    label->setColorRuns({{1, 40, red}, {9, 2, red}});
    EXPECT_TRUE(hasInkOf(*Renderer::snapshot(*root), 0, 200, 30, true));

    // Three lines with 6 points between lines measure 12 points taller than without.
    TextStyle style;
    style.font = Font::systemFontOfSize(13);
    // Setting 0 allows any number of lines, so all three lines are measured.
    style.numberOfLines = 0;
    const std::string lines = "一\n二\n三";
    const double plain = TextMeasure::measure(lines, style).height;
    style.lineSpacing = 6;
    // Three lines have two gaps, so 6 points of spacing adds 12. The one-point tolerance allows
    // for rounding.
    EXPECT_NEAR(TextMeasure::measure(lines, style).height, plain + 12, 1);
    label->setFont(style.font);
    label->setNumberOfLines(0);
    label->setText(lines);
    label->setLineSpacing(6);
    // The label uses the same measuring, so its intrinsic height grows by the same 12 points.
    EXPECT_NEAR(label->intrinsicContentSize().height, plain + 12, 1);
}

TEST(RendererTest, JpegDataDecodesToTheSamePicture) {
    auto img = Image::withColor(red, {16, 8});
    // The quality argument sits at the near-zero end, the harshest the encoder gets here.
    const std::string jpeg = img->jpegData(0.00001);
    ASSERT_GT(jpeg.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(jpeg[0]), 0xFF); // JPEG start of image
    EXPECT_EQ(static_cast<unsigned char>(jpeg[1]), 0xD8);
    auto back = Image::fromData(jpeg);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixelWidth(), 16);
    EXPECT_EQ(back->pixelHeight(), 8);
    // Pixel (8, 4) is the centre of the 16 × 8 picture, away from block edges.
    EXPECT_GT(back->pixelAt(8, 4).r, 0.8); // even the lowest quality keeps a flat colour
    // A picture with no pixels gives empty data rather than a JPEG.
    EXPECT_TRUE(Image::blank({0, 0})->jpegData(0.5).empty());
}

} // namespace

namespace {

// A picture whose left half is red and right half blue, `w` x `h` pixels at `scale`.
std::shared_ptr<Image> halves(int w, int h, double scale = 1) {
    // The size is given in points (w / scale) so that the backing surface is w × h pixels. The
    // rectangles below are drawn in those pixel units on an unscaled context.
    auto img = Image::blank({w / scale, h / scale}, scale);
    cairo_t* cr = cairo_create(img->surface());
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_rectangle(cr, 0, 0, w / 2.0, h);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_rectangle(cr, w / 2.0, 0, w / 2.0, h);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_mark_dirty(img->surface());
    return img;
}

struct Canvas {
    Bitmap bitmap;
    cairo_t* cr;
    // bitmap is declared before cr, so it already exists when cairo_create runs in the
    // initializer. The white paint happens before cairo_scale, so it covers every pixel.
    Canvas(int w, int h, double scale) : bitmap(w, h), cr(cairo_create(bitmap.surface())) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_scale(cr, scale, scale);
    }
    // The context is destroyed before the bitmap member is, so it never outlives its surface.
    ~Canvas() { cairo_destroy(cr); }
    const Bitmap& done() {
        // Flushes pending cairo drawing so pixel reads see it.
        cairo_surface_flush(bitmap.surface());
        return bitmap;
    }
};

TEST(ImageDrawingTest, APictureIsScaledOnceForEachSizeItIsDrawnAtAndLandsWhereAsked) {
    auto poster = halves(240, 320);
    {
        Canvas c(200, 240, 2);
        // At scale 2, x 10.3..85.3 points becomes pixels 20.6..170.6. Per the trailing comment it
        // lands at whole pixels from 21, so the picture's middle falls at 96 and its right edge at
        // 171.
        poster->drawInRect(c.cr, Rect(10.3, 5, 75, 100)); // 150 x 200 pixels from x = 21
        poster->drawInRect(c.cr, Rect(10.3, 5, 75, 100));
        const Bitmap& bmp = c.done();
        // Drawing twice at the same size built only one scaled copy.
        EXPECT_EQ(poster->keptScaledCopies(), 1u);
        expectColor(bmp, 19, 100, white, "left of the picture");
        expectColor(bmp, 23, 100, red, "its left half");
        expectColor(bmp, 94, 100, red, "just left of its middle");
        expectColor(bmp, 98, 100, blue, "just right of its middle");
        expectColor(bmp, 169, 100, blue, "its right edge");
        expectColor(bmp, 173, 100, white, "right of it");
        expectColor(bmp, 100, 8, white, "above it");
        expectColor(bmp, 100, 12, blue, "its top");
    }
    {
        // Elsewhere at the same size: the same copy. Faded: the white shows through.
        Canvas c(200, 240, 2);
        // Same 150 × 200 pixel size at another place and at half opacity: the existing copy is
        // reused, and red at half over white reads (1, 0.5, 0.5).
        poster->drawInRect(c.cr, Rect(0, 0, 75, 100), 0.5);
        expectColor(c.done(), 10, 10, Color::rgba(1, 0.5, 0.5), "half red over white");
        EXPECT_EQ(poster->keptScaledCopies(), 1u);
    }
    // Each width is a size not drawn before. At scale 2 the right edge falls at 2 × width pixels,
    // so 3 pixels inside it should be blue.
    for (double width : {30.0, 45.0, 60.0, 90.0}) {
        Canvas c(200, 240, 2);
        poster->drawInRect(c.cr, Rect(0, 0, width, width * 4 / 3));
        expectColor(c.done(), int(width * 2) - 3, 10, blue, "a new size");
    }
    // Five different sizes have now been drawn, and the count equals Image::kScaledKept.
    EXPECT_EQ(poster->keptScaledCopies(), Image::kScaledKept); // the latest sizes only

    // A turned drawing scales as it draws and keeps nothing new.
    auto other = halves(240, 320);
    Canvas turned(240, 240, 1);
    // Translate then rotate by a quarter turn maps picture (x, y) to canvas (200 − y, 20 + x). The
    // red half (x 0..75) lands at canvas y 20..95 and the blue half at 95..170.
    cairo_translate(turned.cr, 200, 20);
    cairo_rotate(turned.cr, M_PI / 2); // x runs down the canvas
    other->drawInRect(turned.cr, Rect(0, 0, 150, 200));
    const Bitmap& bmp = turned.done();
    expectColor(bmp, 100, 40, red, "the left half, now on top");
    expectColor(bmp, 100, 150, blue, "the right half, now below");
    // The rotated transform is not a plain scale, so drawing built no kept copy.
    EXPECT_EQ(other->keptScaledCopies(), 0u);
}

TEST(ImageDrawingTest, AStretchedPictureKeepsItsCapsInPointsAtEveryScale) {
    // 30 x 10 points: 10 red, 10 white, 10 blue; the caps are the coloured ends.
    auto bar = Image::blank({30, 10}, 1);
    cairo_t* cr = cairo_create(bar->surface());
    for (auto [x, colour] : {std::pair{0, red}, std::pair{10, white}, std::pair{20, blue}}) {
        cairo_set_source_rgb(cr, colour.r, colour.g, colour.b);
        cairo_rectangle(cr, x, 0, 10, 10);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    // The insets keep the 10-point red and blue ends as caps. Only the white middle stretches.
    auto stretched = bar->resizableImageWithCapInsets({0, 10, 0, 10});
    for (double scale : {1.0, 2.0}) {
        // Drawn 100 points wide, the caps must stay 10 points: 10 × scale pixels.
        Canvas c(int(100 * scale), int(10 * scale), scale);
        stretched->drawInRect(c.cr, Rect(0, 0, 100, 10));
        const Bitmap& bmp = c.done();
        SCOPED_TRACE(scale);
        expectColor(bmp, int(8 * scale), 5, red, "left cap");
        expectColor(bmp, int(50 * scale), 5, white, "stretched middle");
        expectColor(bmp, int(92 * scale), 5, blue, "right cap");
    }
}

void drawText(cairo_t* cr, const std::string& text, const TextStyle& style, double width, TextLayout& kept) {
    // Draws in black into a 30-point-high box at the origin, reusing or replacing the layout in
    // kept.
    TextMeasure::draw(cr, text, style, Rect(0, 0, width, 30), Color::black(), kept);
}

TEST(TextLayoutTest, DrawnTextIsLaidOutAgainOnlyWhenTextStyleSizeOrScaleChange) {
    Bitmap bmp(400, 100);
    cairo_t* cr = cairo_create(bmp.surface());
    cairo_scale(cr, 2, 2);
    TextStyle style;
    style.font = Font::systemFontOfSize(15);
    TextLayout kept;
    drawText(cr, "第 1 集 电视剧标题", style, 180, kept);
    // The fractional move changes only where the text lands, not its layout.
    cairo_translate(cr, 0, 13.5); // a scrolled frame: only the place moves
    drawText(cr, "第 1 集 电视剧标题", style, 180, kept);
    // A new colour and a 4-point shift also reuse the kept layout, so only one layout has been
    // made.
    TextMeasure::draw(cr, "第 1 集 电视剧标题", style, Rect(4, 0, 180, 30), red, kept); // colour and place
    EXPECT_EQ(kept.layoutsMade(), 1);

    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    std::string text = "第 1 集 电视剧标题";
    double width = 180;
    // The changes accumulate: each one stays applied for the cases after it. Each should cost
    // exactly one new layout, and the repeated draw reuses it.
    const Change changes[] = {
        {"width", [&] { width = 120; }},
        {"text", [&] { text = "第 2 集 电视剧标题"; }},
        {"font", [&] { style.font = Font::boldSystemFontOfSize(15); }},
        {"lines", [&] { style.numberOfLines = 2; }},
        {"colour runs",
         [&] {
             style.colorRuns = {{0, 1, red}};
         }},
        {"scale", [&] { cairo_scale(cr, 0.5, 0.5); }},
    };
    int made = 1;
    for (const auto& change : changes) {
        SCOPED_TRACE(change.what);
        change.apply();
        drawText(cr, text, style, width, kept);
        drawText(cr, text, style, width, kept);
        EXPECT_EQ(kept.layoutsMade(), ++made);
    }
    cairo_destroy(cr);
}

TEST(TextBreakTest, ChineseTextWrapsAtItsPunctuationAndNeverInsideAQuotedWord) {
    TextStyle style;
    style.font = Font::boldSystemFontOfSize(16);
    style.numberOfLines = 0;
    style.lineBreak = LineBreakMode::WordWrap;
    style.alignment = TextAlignment::Center;
    const std::string toast = "已经添加到下载队列，请在“本地”中查看";
    // At the toast's width on a phone (320 points less its margins) the text takes two lines, the
    // first ending at the comma.
    EXPECT_EQ(TextMeasure::lineTexts(toast, style, 240),
              (std::vector<std::string>{"已经添加到下载队列，", "请在“本地”中查看"}));
    // Whatever the width, the quoted word stays whole and no line is wider than allowed.
    for (double width = 40; width <= 320; width += 8) {
        SCOPED_TRACE(width);
        // The check below requires any line that holds the opening quote and 本 to also hold 本地 and
        // the closing quote, so the quoted word is never split across lines.
        const auto lines = TextMeasure::lineTexts(toast, style, width);
        std::string joined;
        for (const auto& line : lines) {
            joined += line;
            EXPECT_EQ(line.find("“本") == std::string::npos, line.find("本地”") == std::string::npos) << line;
        }
        // Joined lines must give back the text exactly, with nothing dropped or added at the
        // breaks.
        EXPECT_EQ(joined, toast);
        EXPECT_LE(TextMeasure::measure(toast, style, width).width, width);
    }
    // Clauses too long for a line still wrap inside; text without clauses wraps as before.
    EXPECT_GT(TextMeasure::lineTexts("已经添加到下载队列，请在本地中查看", style, 100).size(), 2u);
    // Text with no clause punctuation still breaks by width alone into two lines.
    EXPECT_EQ(TextMeasure::lineTexts("已经添加到下载队列", style, 100).size(), 2u);
}

} // namespace
