// Told when the switch of a settings row is flipped.
#pragma once
#include "platform/ui/TableViewIndexPath.h"

class SettingCellDelegate {
  public:
    virtual ~SettingCellDelegate() = default;
    virtual void didSwitchChanged(bool on, platform::ui::IndexPath indexPath) = 0;
};
