#include "platform/ui/LinearProgram.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform::ui {

namespace {

constexpr double kEps = 1e-9;

struct Tableau {
    int m = 0, cols = 0;
    std::vector<std::vector<double>> t; // m rows of cols + 1 (last: right-hand side)
    std::vector<int> basis;

    void pivot(int r, int c) {
        auto& pr = t[size_t(r)];
        double p = pr[size_t(c)];
        for (double& v : pr) v /= p;
        for (int i = 0; i < m; ++i) {
            if (i == r) continue;
            auto& row = t[size_t(i)];
            double f = row[size_t(c)];
            if (std::fabs(f) < 1e-15) continue;
            for (size_t j = 0; j <= size_t(cols); ++j) row[j] -= f * pr[j];
        }
        basis[size_t(r)] = c;
    }

    // Minimises cost over columns with allowed[j]; false when unbounded.
    bool minimise(const std::vector<double>& cost, const std::vector<char>& allowed) {
        std::vector<double> reduced(static_cast<size_t>(cols), 0.0);
        int iterations = 0;
        for (;;) {
            for (int j = 0; j < cols; ++j) {
                double r = cost[size_t(j)];
                for (int i = 0; i < m; ++i) r -= cost[size_t(basis[size_t(i)])] * t[size_t(i)][size_t(j)];
                reduced[size_t(j)] = r;
            }
            // Steepest choice first; Bland's rule once it might cycle.
            bool bland = ++iterations > 50 * (m + cols);
            int enter = -1;
            double best = -kEps;
            for (int j = 0; j < cols; ++j) {
                if (!allowed[size_t(j)] || reduced[size_t(j)] >= -kEps) continue;
                if (bland) {
                    enter = j;
                    break;
                }
                if (reduced[size_t(j)] < best) {
                    best = reduced[size_t(j)];
                    enter = j;
                }
            }
            if (enter < 0) return true;
            int leave = -1;
            double ratio = std::numeric_limits<double>::infinity();
            for (int i = 0; i < m; ++i) {
                double a = t[size_t(i)][size_t(enter)];
                if (a <= kEps) continue;
                double q = t[size_t(i)][size_t(cols)] / a;
                if (q < ratio - kEps || (q <= ratio + kEps && leave >= 0 && basis[size_t(i)] < basis[size_t(leave)])) {
                    ratio = q;
                    leave = i;
                }
            }
            if (leave < 0) return false;
            pivot(leave, enter);
        }
    }
};

} // namespace

std::vector<double> LinearProgram::solve() const {
    Tableau tab;
    tab.m = int(rows_.size());
    int slacks = 0, artificials = 0;
    for (auto& r : rows_) {
        bool flip = r.rhs < 0;
        Relation rel = r.rel;
        if (flip && rel != Relation::Equal) rel = rel == Relation::LessEqual ? Relation::GreaterEqual : Relation::LessEqual;
        if (rel != Relation::Equal) ++slacks;
        if (rel != Relation::LessEqual) ++artificials;
    }
    tab.cols = n_ + slacks + artificials;
    tab.t.assign(size_t(tab.m), std::vector<double>(size_t(tab.cols) + 1, 0.0));
    tab.basis.assign(size_t(tab.m), -1);
    int nextSlack = n_, nextArt = n_ + slacks;
    for (int i = 0; i < tab.m; ++i) {
        const Row& r = rows_[size_t(i)];
        double sign = r.rhs < 0 ? -1 : 1;
        Relation rel = r.rel;
        if (sign < 0 && rel != Relation::Equal)
            rel = rel == Relation::LessEqual ? Relation::GreaterEqual : Relation::LessEqual;
        auto& row = tab.t[size_t(i)];
        for (auto [var, a] : r.terms) row[size_t(var)] += sign * a;
        row[size_t(tab.cols)] = sign * r.rhs;
        if (rel == Relation::LessEqual) {
            row[size_t(nextSlack)] = 1;
            tab.basis[size_t(i)] = nextSlack++;
        } else {
            if (rel == Relation::GreaterEqual) row[size_t(nextSlack++)] = -1;
            row[size_t(nextArt)] = 1;
            tab.basis[size_t(i)] = nextArt++;
        }
    }
    int firstArt = n_ + slacks;
    std::vector<char> all(size_t(tab.cols), 1);
    if (artificials > 0) {
        std::vector<double> phase1(size_t(tab.cols), 0.0);
        for (int j = firstArt; j < tab.cols; ++j) phase1[size_t(j)] = 1;
        tab.minimise(phase1, all);
        double infeasibility = 0;
        for (int i = 0; i < tab.m; ++i)
            if (tab.basis[size_t(i)] >= firstArt) infeasibility += tab.t[size_t(i)][size_t(tab.cols)];
        if (infeasibility > 1e-6) return {};
        // Artificials left in the basis at zero leave it, or their row is redundant.
        for (int i = 0; i < tab.m; ++i) {
            if (tab.basis[size_t(i)] < firstArt) continue;
            for (int j = 0; j < firstArt; ++j)
                if (std::fabs(tab.t[size_t(i)][size_t(j)]) > 1e-7) {
                    tab.pivot(i, j);
                    break;
                }
        }
        for (int i = tab.m - 1; i >= 0; --i)
            if (tab.basis[size_t(i)] >= firstArt) {
                tab.t.erase(tab.t.begin() + i);
                tab.basis.erase(tab.basis.begin() + i);
                --tab.m;
            }
    }
    std::vector<char> allowed(size_t(tab.cols), 1);
    for (int j = firstArt; j < tab.cols; ++j) allowed[size_t(j)] = 0;
    std::vector<double> cost(size_t(tab.cols), 0.0);
    std::copy(cost_.begin(), cost_.end(), cost.begin());
    if (!tab.minimise(cost, allowed)) return {};
    std::vector<double> z(size_t(n_), 0.0);
    for (int i = 0; i < tab.m; ++i)
        if (tab.basis[size_t(i)] < n_) z[size_t(tab.basis[size_t(i)])] = tab.t[size_t(i)][size_t(tab.cols)];
    return z;
}

} // namespace platform::ui
