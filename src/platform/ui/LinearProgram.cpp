#include "platform/ui/LinearProgram.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <set>

namespace platform::ui {

namespace {

constexpr double kEps = 1e-9;

// Dense tableau in canonical form with one basic column per row. Columns [0, free) are free
// variables (any sign, never leave the basis); the others are non-negative.
struct Tableau {
    int m = 0, cols = 0, free = 0;
    std::vector<std::vector<double>> t; // m rows of cols + 1 (last: value of the basic column)
    std::vector<int> basis;
    std::vector<double> reduced; // reduced costs of the current objective
    std::vector<char> allowed;   // columns that may still enter

    void pivot(int r, int c) {
        auto& pr = t[size_t(r)];
        double p = pr[size_t(c)];
        std::vector<size_t> nz;
        for (size_t j = 0; j <= size_t(cols); ++j) {
            if (pr[j] == 0) continue;
            pr[j] /= p;
            nz.push_back(j);
        }
        for (int i = 0; i < m; ++i) {
            if (i == r) continue;
            auto& row = t[size_t(i)];
            double f = row[size_t(c)];
            if (f == 0) continue;
            for (size_t j : nz)
                row[j] -= f * pr[j];
            row[size_t(c)] = 0;
        }
        double f = reduced[size_t(c)];
        if (f != 0) {
            for (size_t j : nz)
                if (j < size_t(cols)) reduced[j] -= f * pr[j];
            reduced[size_t(c)] = 0;
        }
        basis[size_t(r)] = c;
    }

    void setObjective(const std::vector<double>& cost) {
        reduced = cost;
        for (int i = 0; i < m; ++i) {
            double cb = cost[size_t(basis[size_t(i)])];
            if (cb == 0) continue;
            const auto& row = t[size_t(i)];
            for (int j = 0; j < cols; ++j)
                reduced[size_t(j)] -= cb * row[size_t(j)];
        }
    }

    void minimise() {
        std::vector<char> isBasic(size_t(cols), 0);
        for (int b : basis)
            isBasic[size_t(b)] = 1;
        int iterations = 0;
        const int limit = 50 * (m + cols);
        for (;;) {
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
                    dir = r < 0 ? 1 : -1;
                    if (bland) break;
                }
            }
            if (enter < 0) return;
            int leave = -1;
            double ratio = std::numeric_limits<double>::infinity();
            for (int i = 0; i < m; ++i) {
                if (basis[size_t(i)] < free) continue; // free basics have no bound
                double a = dir * t[size_t(i)][size_t(enter)];
                if (a <= kEps) continue;
                double q = t[size_t(i)][size_t(cols)] / a;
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
            isBasic[size_t(basis[size_t(leave)])] = 0;
            pivot(leave, enter);
            isBasic[size_t(enter)] = 1;
        }
    }
};

} // namespace

void PrioritySolver::addRow(std::vector<std::pair<int, double>> terms, Relation rel, double rhs,
                            float priority) {
    rows_.push_back({std::move(terms), rel, rhs, priority});
}

std::vector<double> PrioritySolver::solve() const {
    Tableau tab;
    tab.m = int(rows_.size());
    tab.free = n_;
    // Per row: a shortfall column (= and >=), an excess column (= and <=), a slack (<= and >=).
    std::vector<std::vector<int>> errorCols(rows_.size());
    int cols = n_;
    std::vector<std::array<int, 3>> layout(rows_.size());
    for (size_t i = 0; i < rows_.size(); ++i) {
        auto rel = rows_[i].rel;
        layout[i] = {rel != Relation::LessEqual ? cols++ : -1, rel != Relation::GreaterEqual ? cols++ : -1,
                     rel != Relation::Equal ? cols++ : -1};
    }
    tab.cols = cols;
    tab.t.assign(size_t(tab.m), std::vector<double>(size_t(cols) + 1, 0.0));
    tab.basis.assign(size_t(tab.m), -1);
    for (size_t i = 0; i < rows_.size(); ++i) {
        const Row& r = rows_[i];
        auto [shortfall, excess, slack] = layout[i];
        double sign = r.rhs < 0 ? -1 : 1;
        auto& row = tab.t[i];
        for (auto [k, a] : r.terms)
            row[size_t(k)] += sign * a;
        if (shortfall >= 0) row[size_t(shortfall)] = sign;
        if (excess >= 0) row[size_t(excess)] = -sign;
        if (slack >= 0) row[size_t(slack)] = r.rel == Relation::LessEqual ? sign : -sign;
        row[size_t(cols)] = sign * r.rhs;
        // The column with +1 starts basic: the row begins wholly broken (or slack).
        for (int c : {shortfall, excess, slack})
            if (c >= 0 && row[size_t(c)] > 0) {
                tab.basis[i] = c;
                break;
            }
        if (shortfall >= 0) errorCols[i].push_back(shortfall);
        if (excess >= 0) errorCols[i].push_back(excess);
    }
    tab.allowed.assign(size_t(cols), 1);
    std::set<float, std::greater<float>> levels;
    for (auto& r : rows_)
        levels.insert(r.priority);
    for (float level : levels) {
        std::vector<double> cost(size_t(cols), 0.0);
        for (size_t i = 0; i < rows_.size(); ++i)
            if (rows_[i].priority == level)
                for (int c : errorCols[i])
                    cost[size_t(c)] = 1;
        tab.setObjective(cost);
        tab.minimise();
        // Columns that would worsen this level may not move again.
        std::vector<char> isBasic(size_t(cols), 0);
        for (int b : tab.basis)
            isBasic[size_t(b)] = 1;
        for (int j = n_; j < cols; ++j)
            if (!isBasic[size_t(j)] && tab.reduced[size_t(j)] > 1e-9) tab.allowed[size_t(j)] = 0;
    }
    std::vector<double> x(size_t(n_), 0.0);
    for (int i = 0; i < tab.m; ++i)
        if (tab.basis[size_t(i)] < n_) x[size_t(tab.basis[size_t(i)])] = tab.t[size_t(i)][size_t(cols)];
    return x;
}

} // namespace platform::ui
