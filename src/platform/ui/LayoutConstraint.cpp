#include "platform/ui/LayoutConstraint.h"

#include <sstream>

#include "platform/ui/View.h"

namespace platform::ui {

std::shared_ptr<LayoutConstraint> LayoutConstraint::constraintWithItem(LayoutItem item1, LayoutAttribute attr1,
                                                                       LayoutRelation relation, LayoutItem item2,
                                                                       LayoutAttribute attr2, double multiplier,
                                                                       double constant) {
    auto c = std::shared_ptr<LayoutConstraint>(new LayoutConstraint());
    c->first_ = std::move(item1);
    c->firstAttr_ = attr1;
    c->relation_ = relation;
    c->second_ = std::move(item2);
    c->secondAttr_ = item2.isNull() && c->second_.isNull() ? LayoutAttribute::NotAnAttribute : attr2;
    c->multiplier_ = multiplier;
    c->constant_ = constant;
    return c;
}

void LayoutConstraint::markNeedsLayout() {
    if (holder_) holder_->setNeedsLayout();
    for (const LayoutItem* item : {&first_, &second_}) {
        View* v = item->viewPtr();
        if (v && v->superview()) v->superview()->setNeedsLayout();
    }
}

void LayoutConstraint::setConstant(double c) {
    if (c == constant_) return;
    constant_ = c;
    markNeedsLayout();
}

void LayoutConstraint::setPriority(float p) {
    if (p == priority_) return;
    priority_ = p;
    markNeedsLayout();
}

void LayoutConstraint::setActive(bool on) {
    if (on == active_) return;
    active_ = on;
    markNeedsLayout();
}

bool LayoutConstraint::involves(const View* v) const {
    return v && (first_.viewPtr() == v || second_.viewPtr() == v);
}

std::string LayoutConstraint::description() const {
    static const char* names[] = {"none",  "left",   "right",   "top",     "bottom",  "leading",
                                  "trailing", "width", "height", "centerX", "centerY", "baseline"};
    auto itemName = [](const LayoutItem& i) -> std::string {
        if (i.isGuide()) return "guide";
        View* v = i.viewPtr();
        return v ? v->className() + "#" + std::to_string(v->tag()) : "nil";
    };
    std::ostringstream out;
    out << itemName(first_) << "." << names[int(firstAttr_)]
        << (relation_ == LayoutRelation::Equal ? " == " : relation_ == LayoutRelation::GreaterThanOrEqual ? " >= " : " <= ");
    if (!second_.isNull()) out << itemName(second_) << "." << names[int(secondAttr_)] << " * " << multiplier_ << " + ";
    out << constant_ << " @" << priority_;
    return out.str();
}

std::vector<std::shared_ptr<LayoutConstraint>>
LayoutConstraint::constraintsWithVisualFormat(const std::string&, LayoutFormatOptions, const LayoutMetrics&,
                                              const LayoutViews&, std::string*) {
    return {};
}

} // namespace platform::ui
