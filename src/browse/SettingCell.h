// A settings row with a title and an on/off switch; flipping the switch tells the delegate with
// the row's index path. Rows of this kind show no highlight and no accessory.
#pragma once
#include <memory>
#include <string>

#include "browse/SettingCellDelegate.h"
#include "frame/BaseTableViewCell.h"
#include "platform/ui/Label.h"
#include "platform/ui/Switch.h"

class SettingCell : public BaseTableViewCell {
  public:
    std::string className() const override { return "SettingCell"; }

    static std::shared_ptr<SettingCell> initWithStyle(platform::ui::TableViewCellStyle style,
                                                      const std::string& reuseIdentifier);
    void cellsetup();
    // Shows the state without telling the delegate.
    void valueForCell(bool on);
    void event_change(platform::ui::Switch& sender);

    std::shared_ptr<platform::ui::Switch> view_switch() const { return view_switch_; }
    std::shared_ptr<platform::ui::Label> lb_title() const { return lb_title_; }
    platform::ui::IndexPath indexPath() const { return indexPath_; }
    void setIndexPath(platform::ui::IndexPath p) { indexPath_ = p; }
    // Not retained.
    void setDelegate(std::weak_ptr<SettingCellDelegate> d) { delegate_ = std::move(d); }

  protected:
    SettingCell(platform::ui::TableViewCellStyle style, std::string reuseIdentifier)
        : BaseTableViewCell(style, std::move(reuseIdentifier)) {}
    friend class platform::ui::View;

  private:
    std::shared_ptr<platform::ui::Switch> view_switch_;
    std::shared_ptr<platform::ui::Label> lb_title_;
    platform::ui::IndexPath indexPath_{};
    std::weak_ptr<SettingCellDelegate> delegate_;
};
