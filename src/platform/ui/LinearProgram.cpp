/*
 * Solves a PrioritySolver's rows as a series of linear programs, one per priority level, each
 * minimising that level's total error without undoing the levels above. solve() first removes
 * required equalities by substitution, sparsest row first. It then hands the remaining rows to
 * solveGroups, which splits them into groups sharing no variable and runs solveTableau on each;
 * back-substitution recovers the eliminated variables. A contradiction among required rows, found
 * during elimination or in a group's result, drops that shortcut and solves the original rows in
 * one pass with breaking allowed.
 */
#include "platform/ui/LinearProgram.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <queue>

namespace platform::ui {

namespace {

// Tolerance on reduced costs and pivot entries; a gain or entry no larger than this counts as
// zero.
constexpr double kEps = 1e-9;

// Dense tableau in canonical form with one basic column per row. Columns [0, free) are free
// variables (any sign, never leave the basis); the others are non-negative.
struct Tableau {
    // m rows by cols columns; the caller's variables occupy the first free columns.
    int m = 0, cols = 0, free = 0;
    std::vector<double> t; // m rows of cols + 1 (last: value of the basic column)
    // basis[i] is the column basic in row i; its value is row i's last entry.
    std::vector<int> basis;
    std::vector<size_t> nz;     // scratch of pivot()
    // isBasic[j] is 1 while column j is in the basis; minimise keeps it in step with each pivot
    // and solveTableau rebuilds it after each level.
    std::vector<char> isBasic;  // scratch of minimise()
    std::vector<double> reduced; // reduced costs of the current objective
    // minimise never resets this, so a column cleared at one level stays out for every later level
    // too; this is how levels keep what earlier ones won.
    std::vector<char> allowed;   // columns that may still enter

    double* row(int i) { return t.data() + size_t(i) * size_t(cols + 1); }

    // Makes column c basic in row r: scales row r so its entry in c is 1, then subtracts multiples
    // of it from every other row and from the reduced costs so c is zero there. Only row r's
    // nonzero columns, gathered in nz, are touched, which keeps sparse tableaux cheap. The pivot
    // entry p must be nonzero, which the ratio test in minimise ensures.
    void pivot(int r, int c) {
        double* pr = row(r);
        double p = pr[size_t(c)];
        nz.clear();
        for (size_t j = 0; j <= size_t(cols); ++j) {
            if (pr[j] == 0) continue;
            pr[j] /= p;
            nz.push_back(j);
        }
        for (int i = 0; i < m; ++i) {
            if (i == r) continue;
            double* ri = row(i);
            double f = ri[size_t(c)];
            if (f == 0) continue;
            for (size_t j : nz)
                ri[j] -= f * pr[j];
            // Set exactly, rather than left to the subtraction, so rounding leaves no residue in
            // the pivot column.
            ri[size_t(c)] = 0;
        }
        double f = reduced[size_t(c)];
        if (f != 0) {
            for (size_t j : nz)
                if (j < size_t(cols)) reduced[j] -= f * pr[j];
            reduced[size_t(c)] = 0;
        }
        basis[size_t(r)] = c;
    }

    // The reduced cost of column j is cost[j] minus the basic columns' costs weighted by their
    // rows' entries in j. Basic columns therefore start at zero, and a negative value means
    // raising j lowers the objective.
    void setObjective(const std::vector<double>& cost) {
        reduced = cost;
        for (int i = 0; i < m; ++i) {
            double cb = cost[size_t(basis[size_t(i)])];
            if (cb == 0) continue;
            const double* ri = row(i);
            for (int j = 0; j < cols; ++j)
                reduced[size_t(j)] -= cb * ri[size_t(j)];
        }
    }

    // Primal simplex from the current basis, which must be feasible, with every non-free basic
    // value non-negative. Each step enters the allowed nonbasic column with the largest gain: the
    // largest magnitude for free columns, the most negative reduced cost for others. It returns
    // when no column gains more than kEps.
    void minimise() {
        isBasic.assign(size_t(cols), 0);
        for (int b : basis)
            isBasic[size_t(b)] = 1;
        int iterations = 0;
        const int limit = 50 * (m + cols);
        for (;;) {
            // After 50 × (m + cols) steps, take the lowest eligible column instead (Bland's rule),
            // so degenerate cycling cannot go on forever.
            bool bland = ++iterations > limit;
            int enter = -1;
            double dir = 1, best = kEps;
            for (int j = 0; j < cols; ++j) {
                if (!allowed[size_t(j)] || isBasic[size_t(j)]) continue;
                double r = reduced[size_t(j)];
                double gain = j < free ? std::fabs(r) : -r;
                if (gain <= kEps) continue;
                if (bland || gain > best) {
                    best = gain;
                    enter = j;
                    // A free column with positive reduced cost improves by decreasing, so it moves
                    // in direction -1.
                    dir = r < 0 ? 1 : -1;
                    if (bland) break;
                }
            }
            if (enter < 0) return;
            int leave = -1;
            double ratio = std::numeric_limits<double>::infinity();
            for (int i = 0; i < m; ++i) {
                if (basis[size_t(i)] < free) continue; // free basics have no bound
                // Entry along the direction of motion; only rows where it is positive reach zero
                // and bound the step.
                double a = dir * row(i)[size_t(enter)];
                if (a <= kEps) continue;
                double q = row(i)[size_t(cols)] / a;
                // Ratio ties within kEps go to the row whose basic column has the lower index, as
                // Bland's rule needs.
                if (q < ratio - kEps ||
                    (q <= ratio + kEps && leave >= 0 && basis[size_t(i)] < basis[size_t(leave)])) {
                    ratio = q;
                    leave = i;
                }
            }
            if (leave < 0) {
                // Unbounded along a direction that costs nothing more: stop moving this way.
                allowed[size_t(enter)] = 0;
                continue;
            }
            // isBasic is updated around pivot so the next entering search sees the new basis.
            isBasic[size_t(basis[size_t(leave)])] = 0;
            pivot(leave, enter);
            isBasic[size_t(enter)] = 1;
        }
    }
};

using Terms = std::vector<std::pair<int, double>>;

// Priority at or above this marks a required row.
constexpr float kRequired = 1000;
constexpr double kTiny = 1e-12;   // coefficients below this are rounding left-overs
constexpr double kBroken = 1e-6;  // a required row off by more than this is broken

// Lexicographic minimum of the rows' errors over variables [0, n) on one dense tableau; `local`
// numbers the rows' variables from 0.
template <class Row>
std::vector<double> solveTableau(int n, const std::vector<const Row*>& rows, const std::vector<int>& local) {
    using Relation = decltype(Row::rel);
    // n free columns hold the variables, then come the error and slack columns of each row. Every
    // error column costs 1 at its row's level, so rows at one level count equally whatever their
    // coefficients.
    Tableau tab;
    tab.m = int(rows.size());
    tab.free = n;
    // Per row: a shortfall column (= and >=), an excess column (= and <=), a slack (<= and >=).
    int cols = n;
    std::vector<std::array<int, 3>> layout(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        auto rel = rows[i]->rel;
        layout[i] = {rel != Relation::LessEqual ? cols++ : -1, rel != Relation::GreaterEqual ? cols++ : -1,
                     rel != Relation::Equal ? cols++ : -1};
    }
    tab.cols = cols;
    tab.t.assign(size_t(tab.m) * size_t(cols + 1), 0.0);
    tab.basis.assign(size_t(tab.m), -1);
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& r = *rows[i];
        auto [shortfall, excess, slack] = layout[i];
        // Rows with negative rhs are negated so every starting basic value is non-negative, as
        // minimise needs. For x ≥ 5 the shortfall starts basic at 5 (broken by 5). For x ≥ -3 the
        // row becomes -x - shortfall + slack = 3, and the slack starts basic at 3 (holding).
        double sign = r.rhs < 0 ? -1 : 1;
        double* row = tab.row(int(i));
        for (auto [k, a] : r.terms)
            row[size_t(local[size_t(k)])] += sign * a;
        if (shortfall >= 0) row[size_t(shortfall)] = sign;
        if (excess >= 0) row[size_t(excess)] = -sign;
        // For ≤ the slack adds to the left side and for ≥ it subtracts, so a row holds exactly
        // when its error columns are zero.
        if (slack >= 0) row[size_t(slack)] = r.rel == Relation::LessEqual ? sign : -sign;
        row[size_t(cols)] = sign * r.rhs;
        // The column with +1 starts basic: the row begins wholly broken (or slack).
        for (int c : {shortfall, excess, slack})
            if (c >= 0 && row[size_t(c)] > 0) {
                tab.basis[i] = c;
                break;
            }
    }
    tab.allowed.assign(size_t(cols), 1);
    std::vector<float> levels;
    for (auto* r : rows)
        levels.push_back(r->priority);
    // Distinct priorities, highest first; each level is minimised in turn on the same tableau,
    // warm from the previous level's basis.
    std::sort(levels.begin(), levels.end(), std::greater<float>());
    levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
    std::vector<double> cost(size_t(cols), 0.0);
    for (float level : levels) {
        std::fill(cost.begin(), cost.end(), 0.0);
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i]->priority == level)
                for (int c : {layout[i][0], layout[i][1]})
                    if (c >= 0) cost[size_t(c)] = 1;
        tab.setObjective(cost);
        tab.minimise();
        // Columns that would worsen this level may not move again.
        auto& isBasic = tab.isBasic;
        isBasic.assign(size_t(cols), 0);
        for (int b : tab.basis)
            isBasic[size_t(b)] = 1;
        // A nonbasic column with positive reduced cost would raise this level's error if it
        // entered; freezing it at zero fixes the level's minimum for the levels below.
        for (int j = n; j < cols; ++j)
            if (!isBasic[size_t(j)] && tab.reduced[size_t(j)] > 1e-9) tab.allowed[size_t(j)] = 0;
    }
    // Nonbasic variables sit at zero; basic ones take their row's value.
    std::vector<double> x(size_t(n), 0.0);
    for (int i = 0; i < tab.m; ++i)
        if (tab.basis[size_t(i)] < n) x[size_t(tab.basis[size_t(i)])] = tab.row(i)[size_t(cols)];
    return x;
}

// into += f * from, leaving out variable `skip`; variables new to `into` are reported.
void addScaled(Terms& into, const Terms& from, double f, int skip, std::vector<int>& added, Terms& out) {
    // Both lists must be sorted by variable with one entry each, and the merge keeps that form.
    // Entries for skip are dropped from into as well, which is how the pivot variable leaves a
    // row, and sums within kTiny of zero vanish. added gets only variables absent from into whose
    // scaled coefficient survives; out is scratch and ends up holding the old into.
    out.clear();
    size_t i = 0, j = 0;
    auto put = [&](int k, double a) {
        if (k != skip && std::fabs(a) > kTiny) out.push_back({k, a});
    };
    while (i < into.size() || j < from.size()) {
        if (j == from.size() || (i < into.size() && into[i].first < from[j].first)) {
            put(into[i].first, into[i].second);
            ++i;
        } else if (i == into.size() || from[j].first < into[i].first) {
            if (from[j].first != skip && std::fabs(f * from[j].second) > kTiny) added.push_back(from[j].first);
            put(from[j].first, f * from[j].second);
            ++j;
        } else {
            put(into[i].first, into[i].second + f * from[j].second);
            ++i, ++j;
        }
    }
    into.swap(out);
}

// terms · x.
double lhs(const Terms& terms, const std::vector<double>& x) {
    double v = 0;
    for (auto [k, a] : terms)
        v += a * x[size_t(k)];
    return v;
}

// A variable solved for from a required equality: x[var] = constant + terms · x.
struct Definition {
    int var;
    // May name variables pivoted out later, so definitions must be evaluated in reverse order.
    Terms terms;
    double constant;
};

} // namespace

// Example: terms {(2,1),(0,3),(2,-1)} sort to (0,3),(2,-1),(2,1) and merge to (0,3),(2,0); the
// zero is dropped, leaving (0,3).
void PrioritySolver::addRow(std::vector<std::pair<int, double>> terms, Relation rel, double rhs,
                            float priority) {
    // Sorted, one entry per variable, no zeros: the form elimination works on.
    std::sort(terms.begin(), terms.end());
    Terms merged;
    for (auto [k, a] : terms) {
        if (!merged.empty() && merged.back().first == k)
            merged.back().second += a;
        else
            merged.push_back({k, a});
    }
    std::erase_if(merged, [](auto& t) { return std::fabs(t.second) <= kTiny; });
    rows_.push_back({std::move(merged), rel, rhs, priority});
}

bool PrioritySolver::solveGroups(const std::vector<Row>& rows, std::vector<double>& x,
                                 bool mustHoldRequired) const {
    // Union-find over variables: each row joins all its variables, so rows in different groups
    // share no variable and each group can be minimised alone. Variables in no row keep whatever x
    // held. On false, x may be partly overwritten.
    std::vector<int> parent(static_cast<size_t>(n_));
    for (int k = 0; k < n_; ++k)
        parent[size_t(k)] = k;
    auto find = [&](int k) {
        while (parent[size_t(k)] != k)
            k = parent[size_t(k)] = parent[size_t(parent[size_t(k)])];
        return k;
    };
    for (const Row& r : rows)
        for (size_t i = 1; i < r.terms.size(); ++i)
            parent[size_t(find(r.terms[i].first))] = find(r.terms[0].first);
    // Groups in the order of their first row, so that the answer never depends on anything else.
    std::vector<int> groupOf(size_t(n_), -1);
    std::vector<std::vector<const Row*>> groups;
    for (const Row& r : rows) {
        if (r.terms.empty()) {
            // Nothing can move this row: a required one must already hold.
            bool holds = r.rel == Relation::Equal          ? std::fabs(r.rhs) <= kBroken
                         : r.rel == Relation::GreaterEqual ? r.rhs <= kBroken
                                                           : r.rhs >= -kBroken;
            if (mustHoldRequired && r.priority >= kRequired && !holds) return false;
            continue;
        }
        int& g = groupOf[size_t(find(r.terms[0].first))];
        if (g < 0) {
            g = int(groups.size());
            groups.emplace_back();
        }
        groups[size_t(g)].push_back(&r);
    }
    // local maps a variable to its column in the current group and is reset to -1 after each
    // group, so one buffer serves all groups.
    std::vector<int> local(size_t(n_), -1);
    for (auto& group : groups) {
        std::vector<int> global;
        for (const Row* r : group)
            for (auto [k, a] : r->terms)
                if (local[size_t(k)] < 0) {
                    local[size_t(k)] = int(global.size());
                    global.push_back(k);
                }
        auto part = solveTableau(int(global.size()), group, local);
        for (size_t i = 0; i < global.size(); ++i) {
            x[size_t(global[i])] = part[i];
            local[size_t(global[i])] = -1;
        }
        // Required rows are checked on the solved values, since the tableau returns an answer even
        // when it had to break them.
        if (!mustHoldRequired) continue;
        for (const Row* r : group) {
            if (r->priority < kRequired) continue;
            double v = lhs(r->terms, x) - r->rhs;
            bool holds = r->rel == Relation::Equal          ? std::fabs(v) <= kBroken
                         : r->rel == Relation::GreaterEqual ? v >= -kBroken
                                                            : v <= kBroken;
            if (!holds) return false;
        }
    }
    return true;
}

std::vector<double> PrioritySolver::solve() const {
    // Works on a copy so that rows_ stays intact for the fallback.
    std::vector<Row> rows = rows_;
    // occurs[k] lists rows that held k at some point; entries go stale when a coefficient cancels,
    // hence the lookup check below.
    std::vector<std::vector<int>> occurs(static_cast<size_t>(n_));
    using Entry = std::pair<size_t, int>; // (terms left, row): the sparsest row goes first
    // Min-heap with lazy deletion: a row changed by substitution is pushed again with its new
    // size, and an entry whose size no longer matches, or whose row is used up, is skipped.
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> pending;
    std::vector<char> alive(rows.size(), 1);
    auto isRequiredEquality = [](const Row& r) { return r.rel == Relation::Equal && r.priority >= kRequired; };
    for (size_t i = 0; i < rows.size(); ++i) {
        for (auto [k, a] : rows[i].terms)
            occurs[size_t(k)].push_back(int(i));
        if (isRequiredEquality(rows[i])) pending.push({rows[i].terms.size(), int(i)});
    }
    std::vector<Definition> defs;
    bool consistent = true;
    std::vector<int> added;
    Terms scratch;
    while (!pending.empty() && consistent) {
        auto [size, ri] = pending.top();
        pending.pop();
        Row& r = rows[size_t(ri)];
        if (!alive[size_t(ri)] || size != r.terms.size()) continue;
        alive[size_t(ri)] = 0;
        // All its variables were substituted away, so 0 = rhs either holds or proves the required
        // rows contradictory.
        if (r.terms.empty()) {
            consistent = std::fabs(r.rhs) <= kBroken;
            continue;
        }
        // Among the large coefficients (for stability), the variable in fewest rows (least fill).
        double big = 0;
        for (auto [k, a] : r.terms)
            big = std::max(big, std::fabs(a));
        int pivot = -1;
        // Ties on row count keep the earliest variable. Example: terms (0,1),(3,-0.05),(5,2) give
        // big 2, so only variables 0 and 5 clear 0.2, and the one in fewer rows wins.
        for (auto [k, a] : r.terms)
            if (std::fabs(a) >= 0.1 * big &&
                (pivot < 0 || occurs[size_t(k)].size() < occurs[size_t(pivot)].size()))
                pivot = k;
        // terms is sorted, so lower_bound lands on the pivot's entry.
        double a = std::lower_bound(r.terms.begin(), r.terms.end(), std::pair{pivot, -HUGE_VAL})->second;
        // a·x_pivot + Σ b·x_k = rhs gives x_pivot = rhs/a − Σ (b/a)·x_k.
        Definition d{pivot, {}, r.rhs / a};
        for (auto [k, b] : r.terms)
            if (k != pivot) d.terms.push_back({k, -b / a});
        for (int si : occurs[size_t(pivot)]) {
            Row& s = rows[size_t(si)];
            if (!alive[size_t(si)]) continue;
            auto it = std::lower_bound(s.terms.begin(), s.terms.end(), std::pair{pivot, -HUGE_VAL});
            if (it == s.terms.end() || it->first != pivot) continue;
            double b = it->second;
            added.clear();
            // Substitutes the definition into s: b·x_pivot becomes b·constant plus b times the
            // definition's terms, and the constant moves to the right side.
            addScaled(s.terms, d.terms, b, pivot, added, scratch);
            s.rhs -= b * d.constant;
            for (int k : added)
                occurs[size_t(k)].push_back(si);
            if (isRequiredEquality(s)) pending.push({s.terms.size(), si});
        }
        // No live row holds the pivot any more.
        occurs[size_t(pivot)].clear();
        defs.push_back(std::move(d));
    }
    std::vector<double> x(size_t(n_), 0.0);
    if (consistent) {
        std::vector<Row> rest;
        for (size_t i = 0; i < rows.size(); ++i)
            if (alive[i]) rest.push_back(std::move(rows[i]));
        // Required inequalities and all non-required rows still need the tableau; if a required
        // one cannot hold given the eliminated equalities, the shortcut is abandoned.
        if (solveGroups(rest, x, true)) {
            // Reverse order: a definition may use variables defined after it, never before it.
            for (auto d = defs.rbegin(); d != defs.rend(); ++d)
                x[size_t(d->var)] = d->constant + lhs(d->terms, x);
            return x;
        }
    }
    // Required rows contradict each other: the least-broken answer needs the whole system.
    x.assign(size_t(n_), 0.0);
    solveGroups(rows_, x, false);
    return x;
}

} // namespace platform::ui
