// The scenes of the storyboard "Main" and the segues between them.
#pragma once
#include <string>

#include "browse/MainViewController.h"
#include "frame/Handovers.h"

// Registers the scenes and segues; safe to call more than once.
void registerMainStoryboard();

// Where "toPlay" leads until the player exists: a plain screen that keeps what it was given.
class PendingPlayerViewController : public BaseViewController,
                                    public platform::ui::HandoverReceiver<PlayHandover> {
  public:
    std::string className() const override { return "PendingPlayerViewController"; }
    void receiveHandover(const PlayHandover& handover) override { handover_ = handover; }
    const PlayHandover& handover() const { return handover_; }
    void viewDidLoad() override;

  private:
    PlayHandover handover_;
};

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
