/*
 * Converts a Font into a Pango font description and into its string form.
 */
#include "platform/ui/Font.h"

#include <pango/pango.h>

namespace platform::ui {

PangoFontDescription* Font::newPangoDescription() const {
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, family_.c_str());
    pango_font_description_set_weight(d, bold_ ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    // Pango sizes are in Pango units, so the point size is scaled by PANGO_SCALE.
    pango_font_description_set_absolute_size(d, size_ * PANGO_SCALE);
    return d;
}

std::string Font::description() const {
    PangoFontDescription* d = newPangoDescription();
    char* text = pango_font_description_to_string(d);
    // The string is copied before g_free releases Pango's buffer; the temporary description is
    // freed too.
    std::string out = text;
    g_free(text);
    pango_font_description_free(d);
    return out;
}

} // namespace platform::ui
