// The common base of the app's list rows.
#pragma once
#include "platform/ui/TableViewCell.h"

class BaseTableViewCell : public platform::ui::TableViewCell {
  public:
    std::string className() const override { return "BaseTableViewCell"; }

  protected:
    // The constructors are protected, so rows are made only as subclasses; View is a friend so it
    // can reach them.
    BaseTableViewCell() = default;
    BaseTableViewCell(platform::ui::TableViewCellStyle style, std::string reuseIdentifier)
        : TableViewCell(style, std::move(reuseIdentifier)) {}
    friend class platform::ui::View;
};
