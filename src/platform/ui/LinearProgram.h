// The optimiser behind constraint layout: free variables and rows that may each be broken at a
// cost; errors are minimised level by level, from the highest priority down, each level keeping
// what the levels above it won (a lexicographic simplex on one warm tableau).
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
    int n_;
    std::vector<Row> rows_;
};

} // namespace platform::ui
