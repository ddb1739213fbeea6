// The scenes of the storyboard "Main" and the segues between them.
#pragma once
#include <string>

#include "browse/MainViewController.h"
#include "frame/Handovers.h"

// Registers the scenes and segues; safe to call more than once.
void registerMainStoryboard();
// The player's scene and the "toPlay" segue from each screen that presents it.
void registerPlayerScene();

// Where "toDownload" leads until the download picker exists: keeps what it was given.
class PendingDownloadViewController : public BaseViewController,
                                      public platform::ui::HandoverReceiver<DownloadHandover> {
  public:
    std::string className() const override { return "PendingDownloadViewController"; }
    void receiveHandover(const DownloadHandover& handover) override { handover_ = handover; }
    const DownloadHandover& handover() const { return handover_; }
    void viewDidLoad() override;

  private:
    DownloadHandover handover_;
};
