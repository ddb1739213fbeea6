/*
 * Solves constraint layout for the subtree of a view. System gathers the constraints that place
 * views in the subtree, including those held by ancestors, and gives each placed view four
 * variables: x, y, width and height in the root's coordinates. Scroll views sized by their content
 * get two extra variables. Constraint rows, intrinsic-size rows and low-priority "stay" rows go to
 * a priority solver. The resulting frames are written back, with a second round when a wrapping
 * view's width changed. A Pass object stored on the tree's root records which subtrees are already
 * solved, so nested layout calls within one PassScope do not solve the same subtree twice.
 */
#include "platform/ui/LayoutEngine.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/LinearProgram.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

namespace platform::ui::LayoutEngine {

namespace {

// A linear expression over the layout variables: four per placed view (x, y, width, height, in
// the coordinates of the view being laid out). A variable may appear more than once; the solver
// adds its coefficients up.
struct Lin {
    // Pairs of (variable index, coefficient) plus a constant term.
    std::vector<std::pair<int, double>> terms;
    double c = 0;
    // Adds `f` times `o` to this expression, for example x.add(w, 0.5) for a centre.
    Lin& add(const Lin& o, double f = 1) {
        for (auto [k, v] : o.terms)
            terms.push_back({k, f * v});
        c += f * o.c;
        return *this;
    }
    static Lin constant(double v) {
        Lin l;
        l.c = v;
        return l;
    }
    static Lin var(int i) {
        Lin l;
        l.terms.push_back({i, 1});
        return l;
    }
};

// Below every priority a constraint can have: what keeps a value where it was.
constexpr float kStay = -1;

// A row "expr (rel) 0" with the priority it is solved at.
struct Soft {
    Lin expr; // expr (rel) 0
    LayoutRelation rel;
    float priority;
};

class System {
  public:
    explicit System(View& root) : root_(root) {}

    bool collect();
    void solve();

  private:
    void gather(View& v, std::vector<std::shared_ptr<LayoutConstraint>>& out, bool& anyAuto);
    bool isPlaced(const View* v) const { return index_.count(v) > 0; }
    // Each placed view's variables are at index*4 + k, with k = 0 for x, 1 for y, 2 for width and
    // 3 for height.
    int varOf(const View* v, int k) const { return index_.at(v) * 4 + k; }
    // Content variables follow all view variables. With 3 placed views and 1 scroll view, the
    // content width and height are variables 12 and 13, and variableCount is 14.
    int contentVar(const View* v, int k) const { return int(placed_.size()) * 4 + content_.at(v) * 2 + k; }
    int variableCount() const { return int(placed_.size() * 4 + content_.size() * 2); }
    std::pair<Lin, Lin> origin(const View* v);
    // `other` is the item at the far end of the constraint: a scroll view seen from inside
    // offers its content area, whose size the layout decides.
    Lin attribute(const LayoutItem& item, LayoutAttribute a, const LayoutItem& other);
    void addIntrinsic(View& v);
    bool wrappedWidthsMoved(const std::vector<double>& values) const;
    double value(const Lin& l, const std::vector<double>& values) const;
    std::vector<double> runLevels();

    View& root_;
    std::vector<std::shared_ptr<LayoutConstraint>> constraints_;
    std::unordered_map<const View*, int> order_; // the root's subtree in depth-first order
    std::vector<View*> placed_;
    std::unordered_map<const View*, int> index_;
    // Scroll views sized by their content's constraints.
    std::vector<ScrollView*> scrolls_;
    std::unordered_map<const View*, int> content_;
    std::unordered_map<const View*, std::pair<Lin, Lin>> origins_;
    std::vector<Soft> rows_;
};

// Depth-first walk that numbers each view in `order_` and collects the constraints every view
// holds.
void System::gather(View& v, std::vector<std::shared_ptr<LayoutConstraint>>& out, bool& anyAuto) {
    order_.emplace(&v, int(order_.size()));
    for (auto& c : v.constraints())
        out.push_back(c);
    // The root does not count. Only a descendant that does not translate its autoresizing mask
    // asks for a solve.
    if (&v != &root_ && !v.translatesAutoresizingMaskIntoConstraints()) anyAuto = true;
    for (auto& s : v.subviews())
        gather(*s, out, anyAuto);
}

bool System::collect() {
    std::vector<std::shared_ptr<LayoutConstraint>> all;
    bool anyAuto = false;
    gather(root_, all, anyAuto);
    if (!anyAuto) return false;
    // Constraints held by ancestors can also place views in this subtree, so they are considered
    // too.
    for (View* a = root_.superview(); a; a = a->superview())
        for (auto& c : a->constraints())
            all.push_back(c);
    for (auto& c : all) {
        if (!c->isActive()) continue;
        bool involves = false;
        for (const LayoutItem* item : {&c->firstItem(), &c->secondItem()}) {
            View* v = item->viewPtr();
            // Only opted-in views of the subtree, other than the root, become variables. The
            // root's own frame is taken as given.
            if (v && v != &root_ && order_.count(v) && !v->translatesAutoresizingMaskIntoConstraints()) {
                placed_.push_back(v);
                involves = true;
            }
        }
        if (involves) constraints_.push_back(c);
    }
    if (constraints_.empty()) return false;
    // Variables in tree order (parents before children, so that frames are set from the top
    // down): the answer must not depend on where the views happen to lie in memory.
    std::sort(placed_.begin(), placed_.end(), [&](View* a, View* b) { return order_.at(a) < order_.at(b); });
    // Sorting by tree order puts duplicates next to each other, so unique removes every repeat.
    placed_.erase(std::unique(placed_.begin(), placed_.end()), placed_.end());
    for (size_t i = 0; i < placed_.size(); ++i)
        index_[placed_[i]] = int(i);
    for (auto& c : constraints_) {
        View* a = c->firstItem().viewPtr();
        View* b = c->secondItem().viewPtr();
        // A scroll view gets content variables when one of its own constraints pairs it with one
        // of its descendants. Each scroll view is added only once.
        for (auto [s, other] : {std::pair{a, b}, std::pair{b, a}})
            if (s && other && other != s && other->isDescendantOf(s) && dynamic_cast<ScrollView*>(s) &&
                !content_.count(s)) {
                content_[s] = int(scrolls_.size());
                scrolls_.push_back(static_cast<ScrollView*>(s));
            }
    }
    return true;
}

// Where a view's origin lies in the root's coordinates, as an expression of the variables.
std::pair<Lin, Lin> System::origin(const View* v) {
    // The root is the origin of the solve's coordinates.
    if (v == &root_) return {Lin{}, Lin{}};
    if (isPlaced(v)) return {Lin::var(varOf(v, 0)), Lin::var(varOf(v, 1))};
    if (auto it = origins_.find(v); it != origins_.end()) return it->second;
    std::pair<Lin, Lin> o;
    if (v != &root_ && order_.count(v)) {
        View* p = v->superview();
        o = origin(p);
        // An unplaced view inside the subtree sits at its parent's origin plus its frame offset,
        // minus the parent's bounds origin (the parent's scroll offset).
        o.first.c += v->frame().x() - p->bounds().x();
        o.second.c += v->frame().y() - p->bounds().y();
    } else {
        // The solve works in the root's coordinates with its scroll offset taken out.
        Point pt = v->convertPoint({v->bounds().x(), v->bounds().y()}, &root_);
        pt.x -= root_.bounds().x();
        pt.y -= root_.bounds().y();
        o = {Lin::constant(pt.x), Lin::constant(pt.y)};
    }
    // Results are memoised per view for the rest of this solve.
    origins_[v] = o;
    return o;
}

Lin System::attribute(const LayoutItem& item, LayoutAttribute a, const LayoutItem& other) {
    if (a == LayoutAttribute::NotAnAttribute) return Lin{};
    Lin x, y, w, h;
    View* self = item.viewPtr();
    View* far = other.viewPtr();
    // Seen from a descendant, a scroll view offers its content area. That area starts at the
    // view's origin shifted back by its scroll offset, and its size is the pair of content
    // variables.
    if (self && content_.count(self) && far && far != self && far->isDescendantOf(self)) {
        std::tie(x, y) = origin(self);
        x.c -= self->bounds().x();
        y.c -= self->bounds().y();
        w = Lin::var(contentVar(self, 0));
        h = Lin::var(contentVar(self, 1));
    } else if (item.isGuide()) {
        View* owner = item.guide->owningView();
        if (owner) std::tie(x, y) = origin(owner);
        double ownerW = owner ? owner->bounds().width() : 0, ownerH = owner ? owner->bounds().height() : 0;
        double len = item.guide->length();
        // A bottom guide starts `len` above the owner's bottom edge. A top guide starts at the
        // owner's top.
        if (item.guide->isAtBottom()) y.c += ownerH - len;
        w = Lin::constant(ownerW);
        h = Lin::constant(len);
    } else {
        View* v = item.viewPtr();
        if (!v) return Lin{};
        std::tie(x, y) = origin(v);
        if (isPlaced(v)) {
            w = Lin::var(varOf(v, 2));
            h = Lin::var(varOf(v, 3));
        } else {
            // The root is measured from (0, 0), since the solve takes its scroll offset out.
            Rect b = v == &root_ ? Rect(0, 0, v->bounds().width(), v->bounds().height()) : v->bounds();
            w = Lin::constant(b.width());
            h = Lin::constant(b.height());
        }
    }
    switch (a) {
    case LayoutAttribute::Left:
    case LayoutAttribute::Leading:
        return x;
    case LayoutAttribute::Top:
        return y;
    case LayoutAttribute::Width:
        return w;
    case LayoutAttribute::Height:
        return h;
    case LayoutAttribute::Right:
    case LayoutAttribute::Trailing:
        return x.add(w);
    case LayoutAttribute::Bottom:
    // Baseline is treated the same as Bottom.
    case LayoutAttribute::Baseline:
        return y.add(h);
    case LayoutAttribute::CenterX:
        return x.add(w, 0.5);
    case LayoutAttribute::CenterY:
        return y.add(h, 0.5);
    case LayoutAttribute::NotAnAttribute:
        break;
    }
    return Lin{};
}

// For each axis, adds two rows: size >= intrinsic at the compression-resistance priority, and size
// <= intrinsic at the hugging priority. An axis whose size is negative gets no rows.
void System::addIntrinsic(View& v) {
    Size s = v.intrinsicContentSize();
    // Content that wraps needs the height that goes with the width it has.
    if (double h = v.heightForWidth(v.frame().width()); h >= 0) s.height = h;
    for (int axis = 0; axis < 2; ++axis) {
        double size = axis == 0 ? s.width : s.height;
        if (size < 0) continue;
        Lin e = Lin::var(varOf(&v, 2 + axis));
        e.c -= size;
        rows_.push_back(
            {e, LayoutRelation::GreaterThanOrEqual, v.contentCompressionResistancePriority(axis)});
        rows_.push_back({e, LayoutRelation::LessThanOrEqual, v.contentHuggingPriority(axis)});
    }
}

double System::value(const Lin& l, const std::vector<double>& values) const {
    double r = l.c;
    for (auto [k, f] : l.terms)
        r += f * values[size_t(k)];
    return r;
}

// Lexicographic priorities: each level, from required down, keeps the least error it can get
// without giving back anything won at a higher level. Last, every placed value stays where it
// was as far as nothing else decides it.
std::vector<double> System::runLevels() {
    int nv = variableCount();
    PrioritySolver solver(nv);
    for (const Soft& r : rows_) {
        auto rel = r.rel == LayoutRelation::Equal                ? PrioritySolver::Relation::Equal
                   : r.rel == LayoutRelation::GreaterThanOrEqual ? PrioritySolver::Relation::GreaterEqual
                                                                 : PrioritySolver::Relation::LessEqual;
        // The row "terms + c (rel) 0" is passed as "terms (rel) -c".
        solver.addRow(r.expr.terms, rel, -r.expr.c, r.priority);
    }
    auto stay = [&](int var, double value) {
        // Stay rows use priority -1, below every real priority. They only pin values that nothing
        // else decides.
        solver.addRow({{var, 1.0}}, PrioritySolver::Relation::Equal, value, kStay);
    };
    for (ScrollView* v : scrolls_) {
        Size cs = v->contentSize();
        stay(contentVar(v, 0), cs.width);
        stay(contentVar(v, 1), cs.height);
    }
    for (View* v : placed_) {
        Rect f = v->frame();
        // The view's current origin, converted to root coordinates and stripped of the root's
        // scroll offset, to match the variables.
        Point o = v->superview() ? v->superview()->convertPoint(f.origin, &root_) : f.origin;
        stay(varOf(v, 0), o.x - root_.bounds().x());
        stay(varOf(v, 1), o.y - root_.bounds().y());
        stay(varOf(v, 2), f.width());
        stay(varOf(v, 3), f.height());
    }
    auto z = solver.solve();
    std::vector<double> values(size_t(nv), 0.0);
    for (int k = 0; k < nv; ++k)
        values[size_t(k)] = std::round(z[size_t(k)] * 1e6) / 1e6;
    return values;
}

// Content that wraps (a multi-line label) is measured at the width the view has; when the solve
// gives it another width, its height must be measured again.
bool System::wrappedWidthsMoved(const std::vector<double>& values) const {
    for (View* v : placed_) {
        double w = values[size_t(varOf(v, 2))];
        // Widths that changed by half a point or less are not measured again.
        if (std::fabs(w - v->frame().width()) > 0.5 && v->heightForWidth(w) >= 0) return true;
    }
    return false;
}

void System::solve() {
    for (auto& c : constraints_) {
        // Builds first - multiplier * second - constant (rel) 0. For b.leading == a.trailing + 10
        // that is b.x - (a.x + a.w) - 10 == 0.
        Lin e = attribute(c->firstItem(), c->firstAttribute(), c->secondItem());
        if (!c->secondItem().isNull() && c->secondAttribute() != LayoutAttribute::NotAnAttribute)
            e.add(attribute(c->secondItem(), c->secondAttribute(), c->firstItem()), -c->multiplier());
        e.c -= c->constant();
        // Priorities above Required are capped at Required.
        rows_.push_back({e, c->relation(), std::min(c->priority(), LayoutPriority::Required)});
    }
    for (View* v : placed_)
        addIntrinsic(*v);
    auto values = runLevels();
    if (values.empty()) return;
    auto apply = [&](const std::vector<double>& vals) {
        for (View* v : placed_) {
            double x = vals[size_t(varOf(v, 0))], y = vals[size_t(varOf(v, 1))];
            double w = vals[size_t(varOf(v, 2))], h = vals[size_t(varOf(v, 3))];
            View* p = v->superview();
            auto [ox, oy] = origin(p);
            double px = value(ox, vals), py = value(oy, vals);
            // Converts the solved root-space position into the parent's coordinates: subtract the
            // parent's solved origin, then add back the parent's bounds origin.
            v->setFrame(Rect(x - px + p->bounds().x(), y - py + p->bounds().y(), w, h));
        }
        for (ScrollView* scroll : scrolls_) {
            Size size{vals[size_t(contentVar(scroll, 0))], vals[size_t(contentVar(scroll, 1))]};
            if (scroll->contentSize() != size) scroll->setContentSize(size);
        }
    };
    // The first result is applied so that heightForWidth measures the new widths, then the system
    // is solved once more.
    if (wrappedWidthsMoved(values)) {
        apply(values);
        // Measure again with the new widths.
        rows_.resize(constraints_.size());
        for (View* v : placed_)
            addIntrinsic(*v);
        auto again = runLevels();
        if (!again.empty()) values = std::move(again);
    }
    apply(values);
}

} // namespace

// Shared by every layout call on one tree during a pass. `solved` holds views whose layout was
// already decided by a solve higher up.
struct Pass {
    int depth = 0;
    bool applying = false; // the solver is setting frames
    std::unordered_set<const View*> solved;

    static View& rootOf(const View& v) {
        const View* r = &v;
        while (r->superview())
            r = r->superview();
        return const_cast<View&>(*r);
    }
    // The pass is stored on the topmost ancestor, so every view in the tree reaches the same one.
    static std::shared_ptr<Pass>& of(const View& v) { return rootOf(v).layoutPass_; }

    // Marks every descendant of `v` but not `v` itself.
    void markSubtree(const View& v) {
        for (auto& s : v.subviews()) {
            solved.insert(s.get());
            markSubtree(*s);
        }
    }
};

// Nested scopes share one Pass. `depth` counts them, and only the outermost scope's end discards
// it.
PassScope::PassScope(View& top) {
    View& root = Pass::rootOf(top);
    auto& slot = Pass::of(root);
    if (!slot) slot = std::make_shared<Pass>();
    pass_ = slot;
    root_ = root.weak_from_this();
    ++pass_->depth;
}

PassScope::~PassScope() {
    if (--pass_->depth > 0) return;
    pass_->solved.clear();
    // The slot is reset only when it still holds this pass and the root still exists.
    if (auto root = root_.lock(); root && Pass::of(*root) == pass_) Pass::of(*root).reset();
}

// Any constraint change forgets the whole pass, so each view solves again.
void invalidatePass(const View& v) {
    if (auto& pass = Pass::of(v)) pass->solved.clear();
}

void viewResized(const View& v) {
    // A view resized from outside the solver must lay out its children again. Resizes made while
    // the solver applies frames are left out.
    if (auto& pass = Pass::of(v); pass && !pass->applying) pass->solved.erase(&v);
}

void layoutDescendants(View& v) {
    std::shared_ptr<Pass> pass = Pass::of(v);
    // Skipped when a solve higher up in this pass already placed this view's subtree.
    if (pass && pass->solved.count(&v)) return;
    System system(v);
    if (!system.collect()) return;
    if (pass) pass->applying = true;
    system.solve();
    if (pass) {
        pass->applying = false;
        pass->markSubtree(v);
    }
}

} // namespace platform::ui::LayoutEngine
