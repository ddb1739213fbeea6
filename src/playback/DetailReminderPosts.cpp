#include "playback/DetailReminderPosts.h"

#include "core/Communication.h"

std::shared_ptr<DetailReminderPosts> DetailReminderPosts::create() {
    return std::make_shared<DetailReminderPosts>();
}

void DetailReminderPosts::post(platform::Json params) {
    queue_.push_back(std::move(params));
    sendNext();
}

void DetailReminderPosts::sendNext() {
    if (underWay_ || queue_.empty()) return;
    if (!comm_) {
        comm_ = Communication::init(nullptr);
        comm_->setIsSync(false);
    }
    // The client keeps this sender (its delegate) while a post is under way.
    comm_->setRequestDelegate(shared_from_this());
    underWay_ = true;
    const platform::Json params = std::move(queue_.front());
    queue_.pop_front();
    comm_->startRequestPost(Communication::buildUrl(kRequestKey, 1).value_or(""), std::string(kRequestKey),
                            params);
}

void DetailReminderPosts::ended() {
    auto keep = shared_from_this(); // the client may hold the last reference
    underWay_ = false;
    if (queue_.empty()) {
        // Nothing left to say: the sender lives on only while its screen holds it.
        comm_->setRequestDelegate(nullptr);
        return;
    }
    sendNext();
}
