// The plain screen that a detail's web-played episode leads to; it takes nothing from the detail.
#pragma once
#include "frame/BaseViewController.h"

class DetailWebViewController : public BaseViewController {
  public:
    std::string className() const override { return "DetailWebViewController"; }
    void viewDidLoad() override;
};
