// Lays a screen's list across its whole width, from under the navigation bar to the screen's foot.
#pragma once
#include <memory>

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

void addListUnderNavigationBar(platform::ui::ViewController& screen,
                               const std::shared_ptr<platform::ui::TableView>& table);
