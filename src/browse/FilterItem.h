// One choice of a filter panel row: a button with the value it sends (none for a filter row's
// first choice, which sends the row's key with an empty value).
#pragma once
#include <optional>
#include <string>

#include "platform/ui/Button.h"

class FilterItem : public platform::ui::Button {
  public:
    std::string className() const override { return "FilterItem"; }
    const std::optional<std::string>& val() const { return val_; }
    void setVal(std::optional<std::string> v) { val_ = std::move(v); }

  protected:
    FilterItem() = default;
    friend class platform::ui::View;

  private:
    std::optional<std::string> val_;
};
