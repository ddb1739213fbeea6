// Tells the operator about the update reminders a person sets and clears on a detail screen: one
// post at a time, in the order of the taps, so that the operator ends with the state the person
// left. A post that a tap started is not dropped when the screen goes: while posts remain, the
// client holds this sender as its delegate and the sender holds its client, and the sender lets
// go of itself once the last of them has ended.
#pragma once
#include <deque>
#include <memory>

#include "platform/foundation/Json.h"

#include "core/RequestDelegate.h"

class Communication;

class DetailReminderPosts : public RequestDelegate, public std::enable_shared_from_this<DetailReminderPosts> {
  public:
    static constexpr const char* kRequestKey = "add_fav_pelodrin.php";

    static std::shared_ptr<DetailReminderPosts> create();

    // Queues the form fields of one post; sends it when no other is under way.
    void post(platform::Json params);
    // Posts queued or under way.
    std::size_t pending() const { return queue_.size() + (underWay_ ? 1 : 0); }

    unsigned implementedOperations() const override { return DidSucceed | DidFailed; }
    // The answer is not used: success or failure, the next post goes out.
    void apiRequestDidSucceed(std::shared_ptr<ApiResponse>, Communication&) override { ended(); }
    void apiRequestDidFailed(std::shared_ptr<ApiResponse>, Communication&) override { ended(); }

  private:
    void sendNext();
    void ended();

    std::shared_ptr<Communication> comm_;
    std::deque<platform::Json> queue_;
    bool underWay_ = false;
};
