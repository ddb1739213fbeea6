// Fonts of the text views: a family, a size in points and a weight, turned into Pango font
// descriptions for measuring and drawing.
#pragma once
#include <string>

typedef struct _PangoFontDescription PangoFontDescription;

namespace platform::ui {

class Font {
  public:
    static constexpr const char* kSystemFamily = "Noto Sans CJK SC";

    Font() = default;
    Font(std::string family, double size, bool bold = false)
        : family_(std::move(family)), size_(size), bold_(bold) {}

    static Font systemFontOfSize(double size) { return Font(kSystemFamily, size, false); }
    static Font boldSystemFontOfSize(double size) { return Font(kSystemFamily, size, true); }
    static Font fontWithName(const std::string& family, double size) { return Font(family, size, false); }

    const std::string& familyName() const { return family_; }
    double pointSize() const { return size_; }
    bool isBold() const { return bold_; }
    Font withSize(double size) const { return Font(family_, size, bold_); }

    // A new Pango description whose absolute size is the point size (one point is one unit of
    // the drawing space); the caller frees it with pango_font_description_free.
    PangoFontDescription* newPangoDescription() const;
    // Text form, as pango_font_description_from_string reads it: "Noto Sans CJK SC Bold 14px".
    std::string description() const;

    bool operator==(const Font&) const = default;

  private:
    std::string family_ = kSystemFamily;
    double size_ = 17;
    bool bold_ = false;
};

} // namespace platform::ui
