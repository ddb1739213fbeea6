// What the player tells the screen that presented it: once it has been dismissed, the title, site
// and episode current at that moment.
#pragma once
#include <memory>

class VideoInfo;
class SiteInfo;
class VideoPlay;

class PlayerDelegate {
  public:
    virtual ~PlayerDelegate() = default;
    // Optional: a delegate that does not override it is told nothing.
    virtual bool implementsPlayCompleted() const { return false; }
    virtual void playCompleted(std::shared_ptr<VideoInfo>, std::shared_ptr<SiteInfo>,
                               std::shared_ptr<VideoPlay>) {}
};
