// One horizontally scrolling row of a channel's filter panel: the choices of one filter (or the
// sort orders) as buttons, the chosen one outlined in red. A tap chooses and tells the delegate.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Json.h"

#include "browse/FilterItem.h"
#include "browse/FilterItemDelegate.h"
#include "platform/ui/ScrollView.h"

class FilterScrollView : public platform::ui::ScrollView {
  public:
    std::string className() const override { return "FilterScrollView"; }
    static constexpr double kRowHeight = 32;
    static constexpr double kItemHeight = 24;
    static constexpr double kSpacing = 10;

    // `filters`: the row's choices, each {"title": shown, "val": sent} ("val" absent for a filter
    // row's first choice).
    static std::shared_ptr<FilterScrollView> initWithFilters(const platform::Json& filters, bool isOrder);

    void buildSelf();
    // Places the button at x, centred in the row, and answers its width.
    float buttonPosition(platform::ui::Button& button, float x);
    void activeButton(const std::shared_ptr<FilterItem>& button);
    void normalButton(platform::ui::Button& button);
    void btnAddActive(const std::shared_ptr<FilterItem>& button);
    // Chooses the choice that sends `value`, if the row has one, without telling the delegate.
    bool chooseValue(const std::string& value);

    std::shared_ptr<FilterItem> currentBtn() const { return currentBtn_; }
    bool isOrder() const { return isOrder_; }
    const std::string& key() const { return key_; }
    void setKey(std::string k) { key_ = std::move(k); }
    const std::optional<std::string>& val() const { return val_; }
    void setVal(std::optional<std::string> v) { val_ = std::move(v); }
    const std::string& valTitle() const { return valTitle_; }
    void setValTitle(std::string t) { valTitle_ = std::move(t); }
    const platform::Json& filters() const { return filters_; }
    // Not retained: the page that owns the panel is the delegate.
    void setFilterItemDelegate(std::weak_ptr<FilterItemDelegate> d) { filterItemDelegate_ = std::move(d); }
    std::vector<std::shared_ptr<FilterItem>> items() const { return items_; }

  protected:
    FilterScrollView() = default;
    friend class platform::ui::View;

  private:
    std::shared_ptr<FilterItem> currentBtn_;
    bool isOrder_ = false;
    std::string key_;
    std::optional<std::string> val_;
    std::string valTitle_;
    platform::Json filters_ = platform::Json::array();
    std::weak_ptr<FilterItemDelegate> filterItemDelegate_;
    std::vector<std::shared_ptr<FilterItem>> items_;
};
