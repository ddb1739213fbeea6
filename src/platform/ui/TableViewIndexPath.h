// A (section, row) pair that names a row of a table view or an item of a collection view.
#pragma once
#include <compare>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace platform::ui {

struct IndexPath {
    int section = 0;
    int row = 0;

    static IndexPath forRow(int row, int section) { return {section, row}; }
    static IndexPath forItem(int item, int section) { return {section, item}; }
    int item() const { return row; }

    auto operator<=>(const IndexPath&) const = default;
    bool operator==(const IndexPath&) const = default;
};

// The on-screen cells of a table or collection view, by index path.
template <class Cell> using VisibleCells = std::map<IndexPath, std::shared_ptr<Cell>>;

template <class Cell> std::optional<IndexPath> indexPathOf(const VisibleCells<Cell>& visible, const Cell& cell) {
    for (auto& [p, c] : visible)
        if (c.get() == &cell) return p;
    return std::nullopt;
}

template <class Cell> std::vector<std::shared_ptr<Cell>> cellsOf(const VisibleCells<Cell>& visible) {
    std::vector<std::shared_ptr<Cell>> out;
    for (auto& [p, c] : visible)
        out.push_back(c);
    return out;
}

template <class Cell> std::vector<IndexPath> indexPathsOf(const VisibleCells<Cell>& visible) {
    std::vector<IndexPath> out;
    for (auto& [p, c] : visible)
        out.push_back(p);
    return out;
}

} // namespace platform::ui

template <> struct std::hash<platform::ui::IndexPath> {
    size_t operator()(const platform::ui::IndexPath& p) const noexcept {
        return std::hash<long long>()((static_cast<long long>(p.section) << 32) ^
                                      static_cast<unsigned>(p.row));
    }
};
