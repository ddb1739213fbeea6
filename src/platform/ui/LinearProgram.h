// The optimiser behind constraint layout: free variables and rows that may each be broken at a
// cost; errors are minimised level by level, from the highest priority down, each level keeping
// what the levels above it won (a lexicographic simplex on one warm tableau).
//
// Layouts are large but sparse, and most of their rows are required equalities (edges, fixed
// sizes, alignments). Those are first solved for one variable each and substituted away; what
// is left falls apart into small independent groups, each solved on its own tableau. Only when
// the required rows contradict each other is the whole system solved as one, so that the
// least-broken answer is the same as without the shortcut.
#pragma once
#include <cstddef>
#include <utility>
#include <vector>

namespace platform::ui {

class PrioritySolver {
  public:
    enum class Relation { LessEqual, Equal, GreaterEqual };

    explicit PrioritySolver(int variables) : n_(variables) {}
    // terms · x (relation) rhs, whose error counts at `priority`.
    void addRow(std::vector<std::pair<int, double>> terms, Relation rel, double rhs, float priority);
    // Values of the variables; every row can be broken, so there is always an answer.
    std::vector<double> solve() const;

  private:
    struct Row {
        std::vector<std::pair<int, double>> terms;
        Relation rel;
        double rhs;
        float priority;
    };
    // Solves `rows` over all n_ variables on one tableau per independent group; false when a
    // required row had to be broken.
    bool solveGroups(const std::vector<Row>& rows, std::vector<double>& x, bool mustHoldRequired) const;

    int n_;
    std::vector<Row> rows_;
};

} // namespace platform::ui
