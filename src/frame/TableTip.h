// The empty-state tip of a list: a header of the table's size with the empty-box picture and a
// message under it.
#pragma once
#include <string>

#include "platform/ui/TableView.h"

// Lays the table out, then makes the tip its header view: the picture centred horizontally with
// its centre 100 points above the header's middle, the message 20 points under the picture.
void tip(platform::ui::TableView& table, const std::string& message);
