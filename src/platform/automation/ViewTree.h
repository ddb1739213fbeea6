// How the automation channel sees the view tree: what each view shows (text, picture name,
// identifier), the tree as JSON in window points, and the views a selector names that a person
// could see and touch now.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"

#include "platform/ui/Geometry.h"

namespace platform::ui {
class View;
}

namespace platform::automation {

// The text a view shows: a label's, a button's current title, a field's text.
std::optional<std::string> textOf(const ui::View& v);
// The name of the picture a view shows (an image view's, a button's current image).
std::optional<std::string> imageNameOf(const ui::View& v);
// The view's identifier, else a cell's reuse identifier; empty when neither is set.
std::string identifierOf(const ui::View& v);

// The tree under `root`: class, frame (window points), text, image, hidden, enabled,
// identifier, tag, and children. `visibleOnly` leaves out hidden and transparent subtrees.
platform::Json dumpTree(const ui::View& root, bool visibleOnly);

// The part of `v` that shows on screen: its frame in window points cut by every clipping
// ancestor and the window; nothing when it is hidden, transparent, or out of sight.
std::optional<ui::Rect> visibleRect(const ui::View& v);

struct Selector {
    std::optional<std::string> text;
    std::optional<std::string> identifier;
    std::optional<std::string> className;
    size_t index = 0; // which of the matches, in tree order
    // From a request's "text", "identifier", "class" and "index"; false with the reason when it
    // names nothing or has a field of the wrong type.
    static bool fromJson(const platform::Json& request, Selector& out, std::string* error);
    bool matches(const ui::View& v) const;
    std::string describe() const;
};

// The views under `root` that the selector names and that show on screen, in tree order.
std::vector<std::shared_ptr<ui::View>> findVisible(ui::View& root, const Selector& selector);

} // namespace platform::automation
