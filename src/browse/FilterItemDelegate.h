// Told when a choice is made in a row of a channel's filter panel.
#pragma once
class FilterScrollView;
class FilterItemDelegate {
  public:
    virtual ~FilterItemDelegate() = default;
    virtual void filterItemDidClick(FilterScrollView& row) = 0;
};
