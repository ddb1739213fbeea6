// The scenes of the storyboard "Main" and the segues between them.
#pragma once
#include <string>

#include "browse/MainViewController.h"

// Registers the scenes and segues; safe to call more than once.
void registerMainStoryboard();

// Where "toDetail" leads until the detail screen exists: a plain screen that shows the title's id.
class PendingDetailViewController : public BaseViewController, public VideoIdReceiver {
  public:
    std::string className() const override { return "PendingDetailViewController"; }
    void setVid(const std::string& vid) override { vid_ = vid; }
    const std::string& vid() const { return vid_; }
    void viewDidLoad() override;

  private:
    std::string vid_;
};
