/*
 * Builds layout constraints one at a time or from visual-format strings, and marks the affected
 * views for layout when a constraint changes. A private recursive-descent parser reads a format
 * into a list of elements (views or the superview's edge) with one connection between each
 * neighbouring pair. constraintsWithVisualFormat then turns those pieces into constraints: sizes
 * for each element, spacings for each connection, and optional alignment between neighbours.
 * Changing a constraint's constant, priority or activity clears the cached layout pass and calls
 * setNeedsLayout on the views concerned.
 */
#include "platform/ui/LayoutConstraint.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "platform/ui/LayoutEngine.h"
#include "platform/ui/View.h"

namespace platform::ui {

std::shared_ptr<LayoutConstraint>
LayoutConstraint::constraintWithItem(LayoutItem item1, LayoutAttribute attr1, LayoutRelation relation,
                                     LayoutItem item2, LayoutAttribute attr2, double multiplier,
                                     double constant) {
    auto c = std::shared_ptr<LayoutConstraint>(new LayoutConstraint());
    c->first_ = std::move(item1);
    c->firstAttr_ = attr1;
    c->relation_ = relation;
    c->second_ = std::move(item2);
    // With no second item the second attribute is forced to NotAnAttribute, so the constraint
    // reads "item1.attr1 (relation) constant".
    c->secondAttr_ = c->second_.isNull() ? LayoutAttribute::NotAnAttribute : attr2;
    c->multiplier_ = multiplier;
    c->constant_ = constant;
    return c;
}

// Clears the layout pass cached on the root of each affected view, so the next layout solves
// again. It then marks the holder, and the superview of each item, as needing layout, since a
// superview's layout places its children.
void LayoutConstraint::markNeedsLayout() {
    if (holder_) {
        LayoutEngine::invalidatePass(*holder_);
        holder_->setNeedsLayout();
    }
    for (const LayoutItem* item : {&first_, &second_}) {
        View* v = item->viewPtr();
        if (!v) continue;
        LayoutEngine::invalidatePass(*v);
        if (v->superview()) v->superview()->setNeedsLayout();
    }
}

void LayoutConstraint::setConstant(double c) {
    // Setting an unchanged value returns early and triggers no relayout.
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

// A null `v` never matches, even when an item's view has expired.
bool LayoutConstraint::involves(const View* v) const {
    return v && (first_.viewPtr() == v || second_.viewPtr() == v);
}

std::string LayoutConstraint::description() const {
    // Indexed by the integer value of LayoutAttribute, so the order here must match that enum.
    static const char* names[] = {"none",     "left",  "right",  "top",     "bottom",  "leading",
                                  "trailing", "width", "height", "centerX", "centerY", "baseline"};
    auto itemName = [](const LayoutItem& i) -> std::string {
        if (i.isGuide()) return "guide";
        View* v = i.viewPtr();
        // An item whose view has gone is printed as "nil". A view is printed as its class name and
        // tag, for example "Label#3".
        return v ? v->className() + "#" + std::to_string(v->tag()) : "nil";
    };
    std::ostringstream out;
    out << itemName(first_) << "." << names[int(firstAttr_)]
        << (relation_ == LayoutRelation::Equal                ? " == "
            : relation_ == LayoutRelation::GreaterThanOrEqual ? " >= "
                                                              : " <= ");
    // A constant-only constraint prints as, for example, "Label#3.width >= 100 @1000".
    if (!second_.isNull())
        out << itemName(second_) << "." << names[int(secondAttr_)] << " * " << multiplier_ << " + ";
    out << constant_ << " @" << priority_;
    return out.str();
}

namespace {

// The visual format: [H:|V:] [| connection] [view] (connection [view])* [connection |]
struct Predicate {
    LayoutRelation relation = LayoutRelation::Equal;
    double constant = 0;
    std::string viewName; // set when the predicate names another view
    float priority = LayoutPriority::Required;
};

struct Connection {
    enum Kind { Flush, Standard, Explicit } kind = Flush;
    std::vector<Predicate> predicates;
};

struct Element {
    bool edge = false;
    std::string name;
    std::vector<Predicate> size;
};

// Reads one format string left to right with a single cursor `pos_`. On failure, `error` holds the
// reason, the cursor position and the string.
class VflParser {
  public:
    VflParser(const std::string& f, const LayoutMetrics& m, const LayoutViews& v)
        : s_(f), metrics_(m), views_(v) {}

    // Fills `elements` and `connections` so that connections[i] joins elements[i] to
    // elements[i+1]. A string without an "H:" or "V:" prefix leaves `vertical` as the caller set
    // it.
    bool parse(bool& vertical, std::vector<Element>& elements, std::vector<Connection>& connections) {
        if (s_.compare(0, 2, "H:") == 0 || s_.compare(0, 2, "V:") == 0) {
            vertical = s_[0] == 'V';
            pos_ = 2;
        }
        // True at the start and after a dash connection; false right after a view or an edge. It
        // catches two connections in a row and a format that ends in a connection.
        bool wantElement = true;
        // Defaults to Flush, so two views written next to each other, as in "[a][b]", are joined
        // with zero spacing.
        Connection pending;
        while (skip(), pos_ < s_.size()) {
            char c = s_[pos_];
            if (c == '-') {
                if (wantElement && !elements.empty()) return fail("two connections in a row");
                if (elements.empty()) return fail("a connection must follow a view or an edge");
                ++pos_;
                skip();
                // A dash directly followed by a view or an edge is the standard spacing, as in
                // "[a]-[b]".
                if (pos_ < s_.size() && (s_[pos_] == '[' || s_[pos_] == '|')) {
                    pending = {Connection::Standard, {}};
                } else {
                    // Otherwise an explicit spacing sits between two dashes, as in "-10-" or
                    // "-(>=5@750)-". View names are not allowed here.
                    pending = {Connection::Explicit, {}};
                    if (!predicateList(pending.predicates, false)) return false;
                    skip();
                    if (pos_ >= s_.size() || s_[pos_] != '-') return fail("expected '-' after a spacing");
                    ++pos_;
                }
                wantElement = true;
                continue;
            }
            if (c != '|' && c != '[') return fail(std::string("unexpected '") + c + "'");
            // Every element after the first pushes exactly one connection, which keeps
            // connections.size() equal to elements.size() - 1.
            if (!elements.empty()) {
                connections.push_back(pending);
                pending = {};
            }
            Element e;
            if (c == '|') {
                e.edge = true;
                ++pos_;
            } else {
                ++pos_;
                e.name = name();
                if (e.name.empty()) return fail("expected a view name");
                // A name must be a key of `views`, so later lookups with views.at cannot fail.
                if (!views_.count(e.name)) return fail("unknown view '" + e.name + "'");
                skip();
                if (pos_ < s_.size() && s_[pos_] == '(') {
                    if (!predicateList(e.size, true)) return false;
                    skip();
                }
                if (pos_ >= s_.size() || s_[pos_] != ']') return fail("expected ']'");
                ++pos_;
            }
            if (e.edge && elements.size() > 0 && !elements.back().edge && pos_ < s_.size() &&
                (skip(), pos_ < s_.size()))
                return fail("an edge can only end the format");
            elements.push_back(std::move(e));
            wantElement = false;
        }
        if (wantElement && !elements.empty()) return fail("the format ends in a connection");
        if (elements.empty()) return fail("no views");
        return true;
    }

    std::string error;

  private:
    bool fail(const std::string& why) {
        error = why + " at " + std::to_string(pos_) + " in \"" + s_ + "\"";
        return false;
    }
    void skip() {
        while (pos_ < s_.size() && s_[pos_] == ' ')
            ++pos_;
    }
    // Reads letters, digits and underscores. A run that starts with a digit is refused and the
    // cursor reset, so numbers are never taken as names.
    std::string name() {
        size_t start = pos_;
        while (pos_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '_'))
            ++pos_;
        if (pos_ > start && std::isdigit(static_cast<unsigned char>(s_[start]))) {
            pos_ = start;
            return "";
        }
        return s_.substr(start, pos_ - start);
    }
    // Takes an optional sign, then digits and dots. A lone sign is refused: "-" fails, while "+5"
    // gives 5.
    bool number(double& out) {
        size_t start = pos_;
        if (pos_ < s_.size() && (s_[pos_] == '-' || s_[pos_] == '+')) ++pos_;
        while (pos_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '.'))
            ++pos_;
        if (pos_ == start || (pos_ == start + 1 && !std::isdigit(static_cast<unsigned char>(s_[start])))) {
            pos_ = start;
            return false;
        }
        out = std::stod(s_.substr(start, pos_ - start));
        return true;
    }
    // A number or a metric name.
    bool constant(double& out) {
        skip();
        if (number(out)) return true;
        size_t at = pos_;
        std::string n = name();
        if (n.empty()) return fail("expected a number or a metric");
        auto it = metrics_.find(n);
        if (it == metrics_.end()) {
            // Moves the cursor back to the start of the name, so the error position points at the
            // unknown metric.
            pos_ = at;
            return fail("unknown metric '" + n + "'");
        }
        out = it->second;
        return true;
    }
    // The relation is optional and defaults to Equal. The value is a number, a metric, or, when
    // `allowViews` is set, a view name that makes the size relative to that view.
    bool predicate(Predicate& p, bool allowViews) {
        skip();
        if (s_.compare(pos_, 2, "==") == 0)
            p.relation = LayoutRelation::Equal, pos_ += 2;
        else if (s_.compare(pos_, 2, ">=") == 0)
            p.relation = LayoutRelation::GreaterThanOrEqual, pos_ += 2;
        else if (s_.compare(pos_, 2, "<=") == 0)
            p.relation = LayoutRelation::LessThanOrEqual, pos_ += 2;
        skip();
        size_t at = pos_;
        double value = 0;
        if (!number(value)) {
            std::string n = name();
            if (n.empty()) return fail("expected a number, metric or view");
            if (auto m = metrics_.find(n); m != metrics_.end()) {
                value = m->second;
            } else if (allowViews && views_.count(n)) {
                p.viewName = n;
            } else {
                pos_ = at;
                return fail("unknown metric '" + n + "'");
            }
        }
        p.constant = value;
        skip();
        if (pos_ < s_.size() && s_[pos_] == '@') {
            ++pos_;
            double prio = 0;
            if (!constant(prio)) return false;
            // Priorities are clamped into 1…1000: "@2000" becomes 1000 and "@0" becomes 1.
            p.priority = float(std::clamp(prio, 1.0, 1000.0));
        }
        return true;
    }
    // Accepts either a parenthesised, comma-separated list, or one bare predicate. A bare
    // predicate never names a view.
    bool predicateList(std::vector<Predicate>& out, bool allowViews) {
        skip();
        if (pos_ < s_.size() && s_[pos_] == '(') {
            ++pos_;
            for (;;) {
                Predicate p;
                if (!predicate(p, allowViews)) return false;
                out.push_back(p);
                skip();
                if (pos_ < s_.size() && s_[pos_] == ',') {
                    ++pos_;
                    continue;
                }
                if (pos_ < s_.size() && s_[pos_] == ')') {
                    ++pos_;
                    return true;
                }
                return fail("expected ',' or ')'");
            }
        }
        Predicate p;
        if (!predicate(p, false)) return false;
        out.push_back(p);
        return true;
    }

    const std::string& s_;
    const LayoutMetrics& metrics_;
    const LayoutViews& views_;
    size_t pos_ = 0;
};

// Standard spacing: 8 points between two views, 20 points against the superview's edge.
constexpr double kStandardSpacing = 8;
constexpr double kEdgeSpacing = 20;

} // namespace

std::vector<std::shared_ptr<LayoutConstraint>>
LayoutConstraint::constraintsWithVisualFormat(const std::string& format, LayoutFormatOptions options,
                                              const LayoutMetrics& metrics, const LayoutViews& views,
                                              std::string* error) {
    bool vertical = false;
    std::vector<Element> elements;
    std::vector<Connection> connections;
    VflParser parser(format, metrics, views);
    auto failed = [&](const std::string& why) {
        if (error) *error = why;
        return std::vector<std::shared_ptr<LayoutConstraint>>{};
    };
    if (!parser.parse(vertical, elements, connections)) return failed(parser.error);

    // The edges are those of the superview of the views named.
    std::shared_ptr<View> super;
    for (auto& e : elements) {
        if (e.edge) continue;
        const LayoutItem& item = views.at(e.name);
        if (View* v = item.viewPtr(); v && v->superview()) {
            super = v->superview()->shared_from_this();
            break;
        }
        if (item.isGuide() && item.guide->owningView()) {
            super = item.guide->owningView()->shared_from_this();
            break;
        }
    }
    bool hasEdge = std::any_of(elements.begin(), elements.end(), [](auto& e) { return e.edge; });
    if (hasEdge && !super) return failed("the views of \"" + format + "\" have no superview");

    using A = LayoutAttribute;
    // Chooses the axis: top, bottom and height for "V:", otherwise leading, trailing and width.
    A start = vertical ? A::Top : A::Leading, end = vertical ? A::Bottom : A::Trailing;
    A size = vertical ? A::Height : A::Width;
    std::vector<std::shared_ptr<LayoutConstraint>> out;
    // Every generated constraint uses multiplier 1. The priority is written directly, so creating
    // a constraint does not trigger setNeedsLayout.
    auto add = [&](LayoutItem a, A aa, LayoutRelation rel, LayoutItem b, A ba, double k, float prio) {
        auto c = constraintWithItem(std::move(a), aa, rel, std::move(b), ba, 1, k);
        c->priority_ = prio;
        out.push_back(c);
    };
    auto itemOf = [&](const Element& e) -> LayoutItem {
        return e.edge ? LayoutItem(super) : views.at(e.name);
    };

    for (auto& e : elements)
        for (auto& p : e.size) {
            // "[a(==b)]" gives a.width == b.width * 1 + 0. Other predicates give a constant size,
            // such as a.width >= 50.
            if (!p.viewName.empty())
                add(itemOf(e), size, p.relation, views.at(p.viewName), size, 0, p.priority);
            else
                add(itemOf(e), size, p.relation, LayoutItem(), A::NotAnAttribute, p.constant, p.priority);
        }
    for (size_t i = 0; i < connections.size(); ++i) {
        const Element& a = elements[i];
        const Element& b = elements[i + 1];
        const Connection& c = connections[i];
        // The later item's start against the earlier item's end; an edge offers its own side.
        LayoutItem first = itemOf(b), second = itemOf(a);
        A firstAttr = b.edge ? end : start, secondAttr = a.edge ? start : end;
        if (b.edge) {
            // "[view]-N-|": the edge's end lies N after the view's end.
            first = itemOf(b);
        }
        std::vector<Predicate> preds = c.predicates;
        // A flush connection is one Equal predicate with constant 0 at required priority.
        if (c.kind == Connection::Flush) preds = {Predicate{}};
        if (c.kind == Connection::Standard) {
            Predicate p;
            p.constant = (a.edge || b.edge) ? kEdgeSpacing : kStandardSpacing;
            preds = {p};
        }
        for (auto& p : preds)
            add(first, firstAttr, p.relation, second, secondAttr, p.constant, p.priority);
    }
    // Alignment of neighbouring views across the format's direction (guides take no part).
    static const std::pair<LayoutFormatOptions, A> aligns[] = {
        {AlignAllLeft, A::Left},       {AlignAllRight, A::Right},     {AlignAllTop, A::Top},
        {AlignAllBottom, A::Bottom},   {AlignAllLeading, A::Leading}, {AlignAllTrailing, A::Trailing},
        {AlignAllCenterX, A::CenterX}, {AlignAllCenterY, A::CenterY}, {AlignAllBaseline, A::Baseline},
    };
    // Alignment skips edges and guides. Each remaining view is tied to the one before it, so three
    // views give two constraints per chosen option.
    std::vector<const Element*> aligned;
    for (auto& e : elements)
        if (!e.edge && !views.at(e.name).isGuide()) aligned.push_back(&e);
    for (auto [flag, attr] : aligns) {
        if (!(options & flag)) continue;
        for (size_t i = 1; i < aligned.size(); ++i)
            add(itemOf(*aligned[i]), attr, LayoutRelation::Equal, itemOf(*aligned[i - 1]), attr, 0,
                LayoutPriority::Required);
    }
    return out;
}

} // namespace platform::ui
