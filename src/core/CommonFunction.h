// Small stateless helpers shared across the app: the episode key, episode folders, the two
// network tests of the Wi-Fi policy, size and duration texts, free space and random numbers.
// The view and image helpers are in CommonFunctionViews.cpp.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"

namespace platform::ui {
class Button;
class Image;
class Layer;
class TableView;
} // namespace platform::ui

class CommonFunction {
  public:
    // --- keys and folders

    // The episode key: the digest text of "<videoId>_<site>_<number>", each in its plain text form
    // (numbers in decimal, so "%lu" of the number gives the same key as its text).
    template <class A, class B, class C>
    static std::string m3u8MD5(const A& videoId, const B& site, const C& number) {
        return m3u8MD5Text(textForm(videoId), textForm(site), textForm(number));
    }
    static std::string m3u8MD5Text(std::string_view videoId, std::string_view site, std::string_view number);

    // "<parent>/<relativePath>", created with any missing folders above it unless it already
    // exists (a failure to create is ignored). The relative path is one folder name taken from the
    // operator's data: an unsafe one (see isSafePathComponent) is refused and nothing is made.
    static std::optional<std::string> createSubDocumentDirectory(const std::string& parent,
                                                                 const std::string& relativePath);
    // Whether a name may stand as one folder or file name: not empty, not "." or "..", and without
    // "/" or NUL. Site keys, title ids and episode numbers must pass before they name a folder.
    static bool isSafePathComponent(std::string_view name);

    // --- network tests of the Wi-Fi policy
    static bool wifiReachable();
    static bool internetReachable();

    // --- texts (decimal point whatever the locale)
    static std::string formartFileSize(std::int64_t bytes); // "1.50GB", "1023.00B"
    static std::string formartFileKBSize(std::int32_t kilobytes);
    static std::string deviceFreeSpace();             // free space of the file system holding the data folder
    static std::string intervalHuman(double seconds); // "1分1秒", "59秒"
    // A position or length on the player's clock: "mm:ss" under an hour, else "h:mm:ss" with every
    // whole hour counted ("25:00:00", never a clock's 12 or 24 hours). Fractions are dropped;
    // negative or unknown values show as "00:00".
    static std::string playTimeText(double seconds);
    // Time elapsed since a local "yyyy-MM-dd HH:mm:ss" text: "刚刚", "%@分钟前", "%@小时前", "%@天前".
    // A text that does not parse counts as the start of 1970.
    static std::string intervalSinceNow(const std::string& timeText);
    // Exactly one decimal integer with an optional sign, blanks around it allowed.
    static bool isPureInt(std::string_view text);

    // --- numbers

    // from + r mod (to - from + 1) for a uniformly random unsigned 32-bit r, in unsigned 32-bit
    // arithmetic; from + r when the range wraps to 0.
    static std::int32_t randomNumber(std::int32_t from, std::int32_t to);

    // --- views and images (main thread)

    // An empty, clear footer so that no separator lines show below the last row.
    static void setExtraCellLineHidden(platform::ui::TableView& tableView);
    // A plain layer of that frame and colour: a one-pixel separator line.
    static std::shared_ptr<platform::ui::Layer> layerBorder(platform::ui::Rect rect,
                                                            platform::ui::Color color);
    // A text button for the navigation bar: 16-point system font, blue title, faint when pressed.
    static std::shared_ptr<platform::ui::Button> navButton(const std::string& title);
    // The part of the image inside the rectangle, given in the image's pixels.
    static std::shared_ptr<platform::ui::Image> clipImage(const std::shared_ptr<platform::ui::Image>& image,
                                                          platform::ui::Rect rect);
    // The rectangle at the origin of `size` scaled to `targetWidth`; the zero rectangle when the
    // size already has that width.
    static platform::ui::Rect compressForWidth(platform::ui::Size size, double targetWidth);
    static std::shared_ptr<platform::ui::Image> createImageFromColor(platform::ui::Color color,
                                                                     platform::ui::Size size);
    // The image redrawn at its size with the text drawn from the point.
    static std::shared_ptr<platform::ui::Image>
    drawText(const std::string& text, const std::shared_ptr<platform::ui::Image>& image,
             platform::ui::Point point, const platform::ui::Font& font, platform::ui::Color color);
    // Nothing for nothing; the image itself when its shorter side is below `maxSize` (a square
    // one: not above it); else the image scaled so that its shorter side is `maxSize`.
    static std::shared_ptr<platform::ui::Image>
    imageCompress(const std::shared_ptr<platform::ui::Image>& image, double maxSize);

  private:
    static std::string textForm(std::string_view s) { return std::string(s); }
    static std::string textForm(const std::string& s) { return s; }
    static std::string textForm(const char* s) { return s; }
    template <class N>
    requires std::is_integral_v<N>
    static std::string textForm(N n) { return std::to_string(n); }
};
