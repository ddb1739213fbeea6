// A small dense two-phase simplex for the constraint layout: minimise c·z subject to linear rows,
// z >= 0. Sizes are tens of variables, so clarity wins over speed.
#pragma once
#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace platform::ui {

class LinearProgram {
public:
    enum class Relation { LessEqual, Equal, GreaterEqual };
    struct Row {
        std::vector<std::pair<int, double>> terms;
        Relation rel = Relation::Equal;
        double rhs = 0;
    };

    explicit LinearProgram(int variables) : n_(variables), cost_(size_t(variables), 0.0) {}
    int addVariable() {
        cost_.push_back(0);
        return n_++;
    }
    int variableCount() const { return n_; }
    void addRow(Row r) { rows_.push_back(std::move(r)); }
    void setCost(int var, double c) { cost_[size_t(var)] = c; }
    void clearCosts() { std::fill(cost_.begin(), cost_.end(), 0.0); }

    // The values of an optimal solution, or an empty vector when the rows cannot hold together.
    std::vector<double> solve() const;

private:
    int n_;
    std::vector<double> cost_;
    std::vector<Row> rows_;
};

} // namespace platform::ui
