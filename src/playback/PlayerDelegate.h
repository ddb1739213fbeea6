// What the player tells the screen that opened it: that it has closed, with the title, site and
// episode it played last. Optional for the screen.
#pragma once
#include <memory>

class VideoInfo;
class SiteInfo;
class VideoPlay;

class PlayerDelegate {
  public:
    virtual ~PlayerDelegate() = default;
    virtual void playCompleted(const std::shared_ptr<VideoInfo>& /*info*/, const std::shared_ptr<SiteInfo>& /*site*/,
                               const std::shared_ptr<VideoPlay>& /*vplay*/) {}
};
