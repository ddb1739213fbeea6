/*
 * Draws the text in a band one font line tall, centred vertically on the bounds, using the
 * highlighted colour only when one is set.
 */
#include "browse/LineLabel.h"

#include <algorithm>

#include "platform/ui/TextMeasure.h"

using namespace platform::ui;

void LineLabel::draw(cairo_t* cr) {
    const Rect b = bounds();
    // A 20-point frame with a 24-point line puts the band at y = (20 - 24) / 2 = -2.
    const double line = std::max(b.height(), TextMeasure::lineHeight(font()));
    Color color = isHighlighted() && !highlightedTextColor().isClear() ? highlightedTextColor() : textColor();
    TextMeasure::draw(cr, text(), textStyle(), Rect(0, (b.height() - line) / 2, b.width(), line), color);
}
