// A Player for tests on the manual clock: nothing is decoded; the test says when the current item
// becomes ready, fails or ends, and reads back what was asked of the engine. The position runs with
// the Clock at the player's rate while a ready item plays, and the item ends by itself when it
// reaches a finite length. Seeks land on the next turn of the main queue.
#pragma once
#include <string>
#include <vector>

#include "platform/foundation/Timer.h"
#include "platform/media/Player.h"

namespace platform::media {

class FakePlayer : public Player {
  public:
    static std::shared_ptr<FakePlayer> create();
    ~FakePlayer() override;

    std::shared_ptr<PlayerItem> currentItem() const override { return item_; }
    void replaceCurrentItem(std::shared_ptr<PlayerItem> item) override;
    double rate() const override { return rate_; }
    void setRate(double rate) override;
    double currentTime() const override;
    void seekTo(double seconds, std::function<void(bool finished)> completion) override;
    bool drawVideo(cairo_t* cr, ui::Size size) override;
    void close() override;

    // --- what the test does
    // The current item becomes ready with this length (NaN: no end); its length load finishes.
    void makeReady(double duration);
    // The current item fails to open; its length load fails.
    void failItem(const std::string& error = "cannot open");
    // The current item stops early: the failed-to-end notification.
    void failToEnd(const std::string& error = "stream broke");
    // Jumps to the end of the current item and posts its end notification.
    void playToEnd();

    // --- what the test reads
    // Every item opened, in order, as its address.
    const std::vector<std::string>& openedUrls() const { return opened_; }
    // Every seek target asked for, in order.
    const std::vector<double>& seekTargets() const { return seeks_; }
    bool isClosed() const { return closed_; }

  private:
    FakePlayer() = default;
    void anchor();      // folds the time run so far into position_
    void scheduleEnd(); // arms the end timer for a playing, ready item of finite length
    void finishSeek(int token);

    std::shared_ptr<PlayerItem> item_;
    double rate_ = 0;
    double position_ = 0;   // seconds at anchorTime_
    double anchorTime_ = 0; // Clock time position_ was taken at
    int seekToken_ = 0;
    std::function<void(bool)> pendingSeek_;
    double pendingTarget_ = 0;
    OneShotTimer endTimer_;
    std::vector<std::string> opened_;
    std::vector<double> seeks_;
    bool closed_ = false;
};

} // namespace platform::media
