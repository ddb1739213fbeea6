// The search field as drawn: the caret of an empty field must not cover the placeholder.
#include "platform/render/Renderer.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace platform::ui;
using platform::render::Renderer;

namespace {

// Grey placeholder ink has near-equal red and blue channels and is darker than 0.85, which rules
// out the white background.
bool isGreyInk(Color c) {
    return std::fabs(c.r - c.b) < 0.08 && c.r < 0.85;
}
// The caret is the only blue in the field, so strong blue dominance marks it.
bool isBlue(Color c) {
    return c.b - c.r > 0.3;
}

TEST(SearchFieldDrawing, TheCaretOfAnEmptyFieldStandsBeforeThePlaceholder) {
    auto window = View::make<Window>(Rect(0, 0, 320, 64));
    window->setBackgroundColor(Color::white());
    auto bar = View::make<SearchBar>(Rect(0, 20, 320, 44));
    bar->setPlaceholder("请输入关键字");
    bar->setShowsCancelButton(true);
    window->addSubview(bar);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    auto field = bar->searchField();
    ASSERT_TRUE(field->becomeFirstResponder());
    ASSERT_TRUE(field->isEditing());
    // When TAVEX_KEEP_PNG names a path, the window is also written there at scale 2 for
    // inspection.
    if (const char* keep = std::getenv("TAVEX_KEEP_PNG")) Renderer::writePng(*window, keep, 2);

    const double scale = 2;
    auto bmp = Renderer::snapshot(*window, scale);
    const Rect caret = field->convertRect(field->caretRect(), window.get());
    const Rect text = field->convertRect(field->textRect(), window.get());
    // Only rows covered by the caret and columns inside the text rect are scanned, converted to
    // pixels at scale 2.
    const int top = int(caret.minY() * scale), bottom = int(caret.maxY() * scale);
    bool caretDrawn = false, inkBeforeCaretEnd = false, inkAfter = false;
    for (int y = top; y < bottom; ++y)
        for (int x = int(text.minX() * scale); x < int(text.maxX() * scale); ++x) {
            const Color c = bmp->pixel(x, y);
            const bool inCaretColumns = x >= int(caret.minX() * scale) && x < int(std::ceil(caret.maxX() * scale));
            if (inCaretColumns && isBlue(c)) caretDrawn = true;
            // Grey ink is sorted by whether it lies left of the caret's right edge, rounded up to
            // a whole pixel.
            if (isGreyInk(c)) (x < std::ceil(caret.maxX() * scale) ? inkBeforeCaretEnd : inkAfter) = true;
        }
    EXPECT_TRUE(caretDrawn);
    EXPECT_TRUE(inkAfter) << "the placeholder is drawn";
    EXPECT_FALSE(inkBeforeCaretEnd) << "no character of the placeholder reaches under the caret";
    // The same rule is checked in layout terms: the caret ends at or before the placeholder
    // begins.
    EXPECT_LE(field->caretRect().maxX(), field->placeholderRect().minX());

    // Typed text starts where the field's text starts; the caret follows it.
    field->insertText("海");
    // One typed character pushes the caret more than 10 points past the text's start.
    EXPECT_GT(field->caretRect().minX(), field->textRect().minX() + 10);
}

} // namespace
