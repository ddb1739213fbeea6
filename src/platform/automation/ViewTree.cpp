/*
 * Reads the view tree for automation. dumpTree walks subviews recursively, building one JSON node
 * per view with its frame in window points; findVisible walks the same tree, collecting the views
 * a Selector matches that are shown and have a non-empty visible rect. visibleRect walks up the
 * ancestors and cuts the frame by each clipping ancestor and by the root. textOf, imageNameOf and
 * identifierOf supply the values that both the dump and selector matching compare.
 */
#include "platform/automation/ViewTree.h"

#include <cmath>

#include "platform/ui/Button.h"
#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/Control.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/widgets/SegmentedControl.h"

namespace platform::automation {

using json = platform::Json;
using ui::Rect;
using ui::View;

namespace {

// The frame is in superview coordinates, so it is converted through the superview; a view without
// one is used as it stands.
Rect frameInWindow(const View& v) {
    return v.superview() ? v.superview()->convertRect(v.frame(), nullptr) : v.frame();
}

// Rects that only touch give nothing: (0,0,10,10) and (10,0,5,5) give x0 = x1 = 10.
std::optional<Rect> intersection(Rect a, Rect b) {
    const double x0 = std::max(a.minX(), b.minX()), y0 = std::max(a.minY(), b.minY());
    const double x1 = std::min(a.maxX(), b.maxX()), y1 = std::min(a.maxY(), b.maxY());
    if (x1 <= x0 || y1 <= y0) return std::nullopt;
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

// An alpha at or below 0.01 counts as unseen.
bool shows(const View& v) {
    return !v.hidden() && v.alpha() > 0.01;
}

// Two decimals: 12.3456 becomes 1234.56, rounds to 1235, and gives 12.35.
double rounded(double x) {
    return std::round(x * 100) / 100;
}

json dumpNode(const View& v, bool visibleOnly) {
    const Rect f = frameInWindow(v);
    json node{{"class", v.className()},
              {"frame", {rounded(f.x()), rounded(f.y()), rounded(f.width()), rounded(f.height())}},
              {"hidden", v.hidden()}};
    const auto* control = dynamic_cast<const ui::Control*>(&v);
    // Controls report isEnabled; other views report whether they take touches.
    node["enabled"] = control ? control->isEnabled() : v.userInteractionEnabled();
    if (control && control->isSelected()) node["selected"] = true;
    if (auto text = textOf(v)) node["text"] = *text;
    if (auto* field = dynamic_cast<const ui::TextField*>(&v); field && !field->placeholder().empty())
        node["placeholder"] = field->placeholder();
    if (auto image = imageNameOf(v)) node["image"] = *image;
    // Where a slider's thumb stands is what a person reads off it.
    if (auto* slider = dynamic_cast<const ui::Slider*>(&v)) node["value"] = std::round(slider->value() * 1e5) / 1e5;
    if (auto* toggle = dynamic_cast<const ui::Switch*>(&v)) node["on"] = toggle->isOn();
    // A segmented control draws its titles itself: without them a person's choices are unreadable.
    if (auto* seg = dynamic_cast<const ui::SegmentedControl*>(&v)) {
        json titles = json::array();
        for (int i = 0; i < seg->numberOfSegments(); ++i)
            titles.push_back(seg->titleForSegmentAtIndex(i));
        node["segments"] = std::move(titles);
        node["selectedSegment"] = seg->selectedSegmentIndex();
    }
    if (auto* seg = dynamic_cast<const widgets::SegmentedControl*>(&v)) {
        node["segments"] = seg->sectionTitles();
        node["selectedSegment"] = seg->selectedSegmentIndex();
    }
    if (auto id = identifierOf(v); !id.empty()) node["identifier"] = id;
    if (v.tag() != 0) node["tag"] = v.tag();
    if (v.alpha() < 1) node["alpha"] = rounded(v.alpha());
    if (v.viewController()) node["controller"] = v.viewController()->className();
    json children = json::array();
    // With `visibleOnly`, a hidden or transparent child is left out together with its whole
    // subtree, while the root itself is always included.
    for (const auto& child : v.subviews())
        if (!visibleOnly || shows(*child)) children.push_back(dumpNode(*child, visibleOnly));
    if (!children.empty()) node["children"] = std::move(children);
    return node;
}

// A hidden or transparent view ends the search of its subtree; a view that matches counts only if
// part of it is on screen. Without "text", descendants of a match are searched too and can match
// as well.
void collect(View& v, const Selector& selector, std::vector<std::shared_ptr<View>>& out) {
    if (!shows(v)) return;
    if (selector.matches(v) && visibleRect(v)) {
        out.push_back(v.shared_from_this());
        // A button's title label shows the button's text: one thing to a person, one match.
        if (selector.text) return;
    }
    for (const auto& child : v.subviews())
        collect(*child, selector, out);
}

} // namespace

std::optional<std::string> textOf(const View& v) {
    if (auto* button = dynamic_cast<const ui::Button*>(&v)) {
        auto title = button->currentTitle();
        // A button without a title gives nothing rather than "", so a text selector of "" does not
        // match it.
        if (title.empty()) return std::nullopt;
        return title;
    }
    if (auto* label = dynamic_cast<const ui::Label*>(&v)) return label->text();
    if (auto* field = dynamic_cast<const ui::TextField*>(&v)) return field->text();
    return std::nullopt;
}

std::optional<std::string> imageNameOf(const View& v) {
    std::shared_ptr<ui::Image> image;
    if (auto* iv = dynamic_cast<const ui::ImageView*>(&v)) image = iv->image();
    // A button's current image is preferred over its background image.
    if (auto* button = dynamic_cast<const ui::Button*>(&v))
        image = button->currentImage() ? button->currentImage() : button->currentBackgroundImage();
    if (!image || image->name().empty()) return std::nullopt;
    return image->name();
}

std::string identifierOf(const View& v) {
    // A view's own identifier wins over a cell's reuse identifier.
    if (!v.identifier().empty()) return v.identifier();
    if (auto* cell = dynamic_cast<const ui::TableViewCell*>(&v)) return cell->reuseIdentifier();
    if (auto* cell = dynamic_cast<const ui::CollectionViewCell*>(&v)) return cell->reuseIdentifier();
    return {};
}

json dumpTree(const View& root, bool visibleOnly) {
    return dumpNode(root, visibleOnly);
}

std::optional<Rect> visibleRect(const View& v) {
    std::optional<Rect> rect = frameInWindow(v);
    // Any hidden or transparent ancestor hides `v`; clipping ancestors and the topmost one cut the
    // rect by their bounds in window points, and the walk stops once nothing is left.
    for (const View* a = v.superview(); a && rect; a = a->superview()) {
        if (!shows(*a)) return std::nullopt;
        if (a->clipsToBounds() || !a->superview())
            rect = intersection(*rect, a->convertRect(a->bounds(), nullptr));
    }
    if (rect && rect->isEmpty()) return std::nullopt;
    return rect;
}

bool Selector::fromJson(const json& request, Selector& out, std::string* error) {
    // `out` is reset first, so nothing from an earlier selector carries over. Each of "text",
    // "identifier" and "class" may be absent but must be a string; "index" must be an unsigned
    // integer no larger than 100000, so negative or fractional values fail.
    out = Selector{};
    auto text = [&](const char* key, std::optional<std::string>& into) {
        auto it = request.find(key);
        if (it == request.end()) return true;
        if (!it->is_string()) {
            if (error) *error = std::string("\"") + key + "\" must be a text";
            return false;
        }
        into = it->get<std::string>();
        return true;
    };
    if (!text("text", out.text) || !text("identifier", out.identifier) || !text("class", out.className))
        return false;
    if (auto it = request.find("index"); it != request.end()) {
        if (!it->is_number_unsigned() || it->get<std::uint64_t>() > 100000) {
            if (error) *error = "\"index\" must be a whole number from 0";
            return false;
        }
        out.index = it->get<size_t>();
    }
    if (!out.text && !out.identifier && !out.className) {
        if (error) *error = "name a view by \"text\", \"identifier\" or \"class\"";
        return false;
    }
    return true;
}

bool Selector::matches(const View& v) const {
    // Every field that is set must match; a view with no text never equals a text selector.
    if (className && v.className() != *className) return false;
    if (identifier && identifierOf(v) != *identifier) return false;
    if (text && textOf(v) != *text) return false;
    return true;
}

// For example text "OK", class "Button" and index 2 give `text "OK", class "Button", index 2`;
// index 0 is left out.
std::string Selector::describe() const {
    std::string d;
    auto add = [&d](const char* key, const std::optional<std::string>& value) {
        if (!value) return;
        if (!d.empty()) d += ", ";
        d += std::string(key) + " \"" + *value + "\"";
    };
    add("text", text);
    add("identifier", identifier);
    add("class", className);
    if (index > 0) d += ", index " + std::to_string(index);
    return d;
}

std::vector<std::shared_ptr<View>> findVisible(View& root, const Selector& selector) {
    std::vector<std::shared_ptr<View>> out;
    collect(root, selector, out);
    return out;
}

} // namespace platform::automation
