#include "platform/ui/LayoutEngine.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>

#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/LinearProgram.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

namespace platform::ui::LayoutEngine {

namespace {

// A linear expression over the layout variables: four per placed view (x, y, width, height, in
// the coordinates of the view being laid out).
struct Lin {
    std::map<int, double> terms;
    double c = 0;
    Lin& add(const Lin& o, double f = 1) {
        for (auto [k, v] : o.terms)
            terms[k] += f * v;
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
        l.terms[i] = 1;
        return l;
    }
};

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
    bool isPlaced(const View* v) const { return index_.count(v) > 0; }
    int varOf(const View* v, int k) const { return index_.at(v) * 4 + k; }
    int contentVar(const View* v, int k) const { return int(placed_.size()) * 4 + content_.at(v) * 2 + k; }
    int variableCount() const { return int(placed_.size() * 4 + content_.size() * 2); }
    std::pair<Lin, Lin> origin(const View* v);
    // `other` is the item at the far end of the constraint: a scroll view seen from inside
    // offers its content area, whose size the layout decides.
    Lin attribute(const LayoutItem& item, LayoutAttribute a, const LayoutItem& other);
    void addIntrinsic(View& v);
    bool relabel(const std::vector<double>& values);
    double value(const Lin& l, const std::vector<double>& values) const;
    std::vector<double> runLevels();

    View& root_;
    std::vector<std::shared_ptr<LayoutConstraint>> constraints_;
    std::vector<View*> placed_;
    std::map<const View*, int> index_;
    std::map<const View*, int> content_; // scroll views sized by their content's constraints
    std::map<const View*, std::pair<Lin, Lin>> origins_;
    std::vector<Soft> rows_;
};

bool inSubtree(const View* v, const View& root) {
    return v && v != &root && v->isDescendantOf(&root);
}

void gather(View& v, std::vector<std::shared_ptr<LayoutConstraint>>& out, bool& anyAuto, const View& root) {
    for (auto& c : v.constraints())
        out.push_back(c);
    if (&v != &root && !v.translatesAutoresizingMaskIntoConstraints()) anyAuto = true;
    for (auto& s : v.subviews())
        gather(*s, out, anyAuto, root);
}

bool System::collect() {
    std::vector<std::shared_ptr<LayoutConstraint>> all;
    bool anyAuto = false;
    gather(root_, all, anyAuto, root_);
    if (!anyAuto) return false;
    for (View* a = root_.superview(); a; a = a->superview())
        for (auto& c : a->constraints())
            all.push_back(c);
    std::set<View*> placed;
    for (auto& c : all) {
        if (!c->isActive()) continue;
        bool involves = false;
        for (const LayoutItem* item : {&c->firstItem(), &c->secondItem()}) {
            View* v = item->viewPtr();
            if (inSubtree(v, root_) && !v->translatesAutoresizingMaskIntoConstraints()) {
                placed.insert(v);
                involves = true;
            }
        }
        if (involves) constraints_.push_back(c);
    }
    if (constraints_.empty()) return false;
    // Parents before children, so that frames are set from the top down.
    placed_.assign(placed.begin(), placed.end());
    auto depth = [](const View* v) {
        int d = 0;
        for (; v; v = v->superview())
            ++d;
        return d;
    };
    std::stable_sort(placed_.begin(), placed_.end(), [&](View* a, View* b) { return depth(a) < depth(b); });
    for (size_t i = 0; i < placed_.size(); ++i)
        index_[placed_[i]] = int(i);
    for (auto& c : constraints_) {
        View* a = c->firstItem().viewPtr();
        View* b = c->secondItem().viewPtr();
        for (auto [s, other] : {std::pair{a, b}, std::pair{b, a}})
            if (s && other && other != s && other->isDescendantOf(s) && dynamic_cast<ScrollView*>(s) &&
                !content_.count(s))
                content_[s] = int(content_.size());
    }
    return true;
}

// Where a view's origin lies in the root's coordinates, as an expression of the variables.
std::pair<Lin, Lin> System::origin(const View* v) {
    if (v == &root_) return {Lin{}, Lin{}};
    if (isPlaced(v)) return {Lin::var(varOf(v, 0)), Lin::var(varOf(v, 1))};
    if (auto it = origins_.find(v); it != origins_.end()) return it->second;
    std::pair<Lin, Lin> o;
    if (inSubtree(v, root_)) {
        View* p = v->superview();
        o = origin(p);
        o.first.c += v->frame().x() - p->bounds().x();
        o.second.c += v->frame().y() - p->bounds().y();
    } else {
        // The solve works in the root's coordinates with its scroll offset taken out.
        Point pt = v->convertPoint({v->bounds().x(), v->bounds().y()}, &root_);
        pt.x -= root_.bounds().x();
        pt.y -= root_.bounds().y();
        o = {Lin::constant(pt.x), Lin::constant(pt.y)};
    }
    origins_[v] = o;
    return o;
}

Lin System::attribute(const LayoutItem& item, LayoutAttribute a, const LayoutItem& other) {
    if (a == LayoutAttribute::NotAnAttribute) return Lin{};
    Lin x, y, w, h;
    View* self = item.viewPtr();
    View* far = other.viewPtr();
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

void System::addIntrinsic(View& v) {
    Size s = v.intrinsicContentSize();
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
    std::vector<Soft> rows = rows_;
    for (auto [v, i] : content_) {
        Size cs = static_cast<const ScrollView*>(v)->contentSize();
        for (int k = 0; k < 2; ++k) {
            Lin e = Lin::var(contentVar(v, k));
            e.c -= k == 0 ? cs.width : cs.height;
            rows.push_back({e, LayoutRelation::Equal, -1});
        }
    }
    for (View* v : placed_) {
        Rect f = v->frame();
        Point o = v->superview() ? v->superview()->convertPoint(f.origin, &root_) : f.origin;
        o.x -= root_.bounds().x();
        o.y -= root_.bounds().y();
        double cur[4] = {o.x, o.y, f.width(), f.height()};
        for (int k = 0; k < 4; ++k) {
            Lin e = Lin::var(varOf(v, k));
            e.c -= cur[k];
            rows.push_back({e, LayoutRelation::Equal, -1});
        }
    }
    // Independent groups of variables (each axis of each separately placed block) are solved
    // apart: many small systems cost far less than one large one.
    std::vector<int> parent(static_cast<size_t>(nv), 0);
    for (int k = 0; k < nv; ++k)
        parent[size_t(k)] = k;
    std::function<int(int)> find = [&](int k) {
        while (parent[size_t(k)] != k)
            k = parent[size_t(k)] = parent[size_t(parent[size_t(k)])];
        return k;
    };
    for (const Soft& r : rows) {
        int first = -1;
        for (auto [k, f] : r.expr.terms) {
            if (std::fabs(f) <= 1e-12) continue;
            if (first < 0)
                first = find(k);
            else
                parent[size_t(find(k))] = first;
        }
    }
    std::map<int, std::vector<const Soft*>> groups;
    for (const Soft& r : rows) {
        for (auto [k, f] : r.expr.terms)
            if (std::fabs(f) > 1e-12) {
                groups[find(k)].push_back(&r);
                break;
            }
    }
    std::vector<double> z(size_t(nv), 0.0);
    for (auto& [root, group] : groups) {
        std::map<int, int> local;
        std::vector<int> global;
        for (const Soft* r : group)
            for (auto [k, f] : r->expr.terms)
                if (std::fabs(f) > 1e-12 && !local.count(k)) {
                    local[k] = int(global.size());
                    global.push_back(k);
                }
        PrioritySolver solver(int(global.size()));
        for (const Soft* r : group) {
            std::vector<std::pair<int, double>> terms;
            for (auto [k, f] : r->expr.terms)
                if (std::fabs(f) > 1e-12) terms.push_back({local[k], f});
            auto rel = r->rel == LayoutRelation::Equal                ? PrioritySolver::Relation::Equal
                       : r->rel == LayoutRelation::GreaterThanOrEqual ? PrioritySolver::Relation::GreaterEqual
                                                                      : PrioritySolver::Relation::LessEqual;
            solver.addRow(std::move(terms), rel, -r->expr.c, r->priority);
        }
        auto part = solver.solve();
        for (size_t i = 0; i < global.size(); ++i)
            z[size_t(global[i])] = part[i];
    }
    std::vector<double> values(size_t(nv), 0.0);
    for (int k = 0; k < nv; ++k)
        values[size_t(k)] = std::round(z[size_t(k)] * 1e6) / 1e6;
    return values;
}

// Multi-line labels without a preferred width wrap at the width the layout gives them; when that
// width changes, their height must be measured again.
bool System::relabel(const std::vector<double>& values) {
    bool changed = false;
    for (View* v : placed_) {
        auto* label = dynamic_cast<Label*>(v);
        if (!label || label->numberOfLines() == 1 || label->preferredMaxLayoutWidth() > 0) continue;
        double w = values[size_t(varOf(v, 2))];
        if (std::fabs(w - v->frame().width()) > 0.5) changed = true;
    }
    return changed;
}

void System::solve() {
    for (auto& c : constraints_) {
        Lin e = attribute(c->firstItem(), c->firstAttribute(), c->secondItem());
        if (!c->secondItem().isNull() && c->secondAttribute() != LayoutAttribute::NotAnAttribute)
            e.add(attribute(c->secondItem(), c->secondAttribute(), c->firstItem()), -c->multiplier());
        e.c -= c->constant();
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
            v->setFrame(Rect(x - px + p->bounds().x(), y - py + p->bounds().y(), w, h));
        }
        for (auto [v, i] : content_) {
            Size size{vals[size_t(contentVar(v, 0))], vals[size_t(contentVar(v, 1))]};
            auto* scroll = const_cast<ScrollView*>(static_cast<const ScrollView*>(v));
            if (scroll->contentSize() != size) scroll->setContentSize(size);
        }
    };
    if (relabel(values)) {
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

namespace {
int passDepth = 0;
bool applying = false;
std::set<const View*> solvedInPass;

void markSubtree(const View& v) {
    for (auto& s : v.subviews()) {
        solvedInPass.insert(s.get());
        markSubtree(*s);
    }
}
} // namespace

void beginPass() {
    ++passDepth;
}

void endPass() {
    if (--passDepth == 0) solvedInPass.clear();
}

void invalidatePass() {
    solvedInPass.clear();
}

void viewResized(const View& v) {
    if (!applying) solvedInPass.erase(&v);
}

void layoutDescendants(View& v) {
    if (passDepth > 0 && solvedInPass.count(&v)) return;
    System system(v);
    if (!system.collect()) return;
    applying = true;
    system.solve();
    applying = false;
    if (passDepth > 0) markSubtree(v);
}

} // namespace platform::ui::LayoutEngine
