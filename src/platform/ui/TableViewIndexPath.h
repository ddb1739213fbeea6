// A (section, row) pair that names a row of a table view or an item of a collection view.
#pragma once
#include <compare>
#include <functional>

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

} // namespace platform::ui

template <> struct std::hash<platform::ui::IndexPath> {
    size_t operator()(const platform::ui::IndexPath& p) const noexcept {
        return std::hash<long long>()((static_cast<long long>(p.section) << 32) ^
                                      static_cast<unsigned>(p.row));
    }
};
