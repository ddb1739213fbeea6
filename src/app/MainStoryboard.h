// The scenes of the storyboard "Main" and the segues between them.
#pragma once
#include <string>

#include "browse/MainViewController.h"
#include "frame/Handovers.h"

// Registers the scenes and segues; safe to call more than once.
void registerMainStoryboard();
// The player's scene and the "toPlay" segue from each screen that presents it.
void registerPlayerScene();
// The local library, its episode lists and the segues into them.
void registerLocalLibraryScenes();

// Where "toDetail" leads until the detail screen exists: a plain screen that shows the title's id.
class PendingDetailViewController : public BaseViewController,
                                    public platform::ui::HandoverReceiver<DetailHandover> {
  public:
    std::string className() const override { return "PendingDetailViewController"; }
    void receiveHandover(const DetailHandover& handover) override { vid_ = handover.vid; }
    const std::string& vid() const { return vid_; }
    void viewDidLoad() override;

  private:
    std::string vid_;
};
