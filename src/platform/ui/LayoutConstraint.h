// Constraint layout: single constraints between two items' attributes, the visual-format strings
// that build sets of them, and layout guides. The solver that turns them into frames is
// LayoutEngine (used by View::layoutSubviews).
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Geometry.h"

namespace platform::ui {

class View;

enum class LayoutAttribute {
    NotAnAttribute,
    Left,
    Right,
    Top,
    Bottom,
    Leading,
    Trailing,
    Width,
    Height,
    CenterX,
    CenterY,
    Baseline,
};

enum class LayoutRelation { LessThanOrEqual = -1, Equal = 0, GreaterThanOrEqual = 1 };

namespace LayoutPriority {
constexpr float Required = 1000;
constexpr float DefaultHigh = 750;
constexpr float DefaultLow = 250;
constexpr float FittingSizeLevel = 50;
} // namespace LayoutPriority

// Options of visual-format strings: the alignment of every view of the string with its
// neighbours.
enum LayoutFormatOptions : unsigned {
    LayoutFormatNone = 0,
    AlignAllLeft = 1u << 1,
    AlignAllRight = 1u << 2,
    AlignAllTop = 1u << 3,
    AlignAllBottom = 1u << 4,
    AlignAllLeading = 1u << 5,
    AlignAllTrailing = 1u << 6,
    AlignAllCenterX = 1u << 9,
    AlignAllCenterY = 1u << 10,
    AlignAllBaseline = 1u << 11,
};
inline LayoutFormatOptions operator|(LayoutFormatOptions a, LayoutFormatOptions b) {
    return LayoutFormatOptions(unsigned(a) | unsigned(b));
}

// A horizontal band at the top of a view controller's view that constraints can refer to: its
// top is the view's top and its bottom is `length()` below (status bar plus navigation bar).
class LayoutGuide {
  public:
    LayoutGuide(std::function<View*()> owner, std::function<double()> length)
        : owner_(std::move(owner)), length_(std::move(length)) {}
    View* owningView() const { return owner_ ? owner_() : nullptr; }
    double length() const { return length_ ? length_() : 0; }
    // A bottom guide ends at the view's bottom edge and reaches `length()` up.
    bool isAtBottom() const { return atBottom_; }
    // Cuts the guide from its controller (when the controller goes away before its view).
    void detach() {
        owner_ = nullptr;
        length_ = nullptr;
    }
    void setAtBottom(bool on) { atBottom_ = on; }

  private:
    bool atBottom_ = false;
    std::function<View*()> owner_;
    std::function<double()> length_;
};

// One end of a constraint: a view or a layout guide (or nothing, for constant sizes).
struct LayoutItem {
    std::weak_ptr<View> view;
    std::shared_ptr<LayoutGuide> guide;
    LayoutItem() = default;
    template <class T> LayoutItem(std::shared_ptr<T> v) : view(std::static_pointer_cast<View>(v)) {}
    LayoutItem(std::shared_ptr<LayoutGuide> g) : guide(std::move(g)) {}
    bool isNull() const { return !guide && view.expired(); }
    bool isGuide() const { return guide != nullptr; }
    View* viewPtr() const { return view.lock().get(); }
};

using LayoutMetrics = std::map<std::string, double>;
using LayoutViews = std::map<std::string, LayoutItem>;

// item1.attr1 (relation) multiplier * item2.attr2 + constant, at a priority (1000 = required).
class LayoutConstraint : public std::enable_shared_from_this<LayoutConstraint> {
  public:
    static std::shared_ptr<LayoutConstraint> constraintWithItem(LayoutItem item1, LayoutAttribute attr1,
                                                                LayoutRelation relation, LayoutItem item2,
                                                                LayoutAttribute attr2, double multiplier,
                                                                double constant);

    // Parses a visual-format string. An invalid string answers an empty list and, when `error` is
    // given, a description of the fault.
    static std::vector<std::shared_ptr<LayoutConstraint>>
    constraintsWithVisualFormat(const std::string& format, LayoutFormatOptions options,
                                const LayoutMetrics& metrics, const LayoutViews& views,
                                std::string* error = nullptr);

    const LayoutItem& firstItem() const { return first_; }
    LayoutAttribute firstAttribute() const { return firstAttr_; }
    LayoutRelation relation() const { return relation_; }
    const LayoutItem& secondItem() const { return second_; }
    LayoutAttribute secondAttribute() const { return secondAttr_; }
    double multiplier() const { return multiplier_; }

    double constant() const { return constant_; }
    void setConstant(double c); // marks the views it places as needing layout
    float priority() const { return priority_; }
    void setPriority(float p);
    bool isActive() const { return active_; }
    void setActive(bool on);

    // The view that holds the constraint (set by View::addConstraint).
    View* holder() const { return holder_; }
    void setHolder(View* v) { holder_ = v; }

    // Whether `v` is one of the two items.
    bool involves(const View* v) const;
    std::string description() const;

  private:
    LayoutConstraint() = default;
    void markNeedsLayout();

    LayoutItem first_;
    LayoutAttribute firstAttr_ = LayoutAttribute::NotAnAttribute;
    LayoutRelation relation_ = LayoutRelation::Equal;
    LayoutItem second_;
    LayoutAttribute secondAttr_ = LayoutAttribute::NotAnAttribute;
    double multiplier_ = 1;
    double constant_ = 0;
    float priority_ = LayoutPriority::Required;
    bool active_ = true;
    View* holder_ = nullptr;
};

} // namespace platform::ui
