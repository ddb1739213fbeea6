// Passes an API client's reports on to an owner that the client must not keep alive. A client
// holds its delegate strongly; a screen that owns its client and is its delegate would hold
// itself for ever, so the screen gives its client this forwarder, which holds the screen weakly.
#pragma once
#include <memory>

#include "core/RequestDelegate.h"

template <class Owner>
class WeakRequestDelegate : public RequestDelegate {
  public:
    static std::shared_ptr<WeakRequestDelegate> to(const std::shared_ptr<Owner>& owner) {
        return std::make_shared<WeakRequestDelegate>(owner);
    }
    explicit WeakRequestDelegate(std::weak_ptr<Owner> owner) : owner_(std::move(owner)) {}

    unsigned implementedOperations() const override {
        auto owner = owner_.lock();
        return owner ? owner->implementedOperations() : 0;
    }
    void apiRequestDidSucceed(std::shared_ptr<ApiResponse> response, Communication& comm) override {
        if (auto owner = owner_.lock()) owner->apiRequestDidSucceed(std::move(response), comm);
    }
    void apiRequestDidFailed(std::shared_ptr<ApiResponse> response, Communication& comm) override {
        if (auto owner = owner_.lock()) owner->apiRequestDidFailed(std::move(response), comm);
    }
    void apiRequestdidReceiveResponseHeaders(Communication& comm,
                                             const platform::net::Headers& headers) override {
        if (auto owner = owner_.lock()) owner->apiRequestdidReceiveResponseHeaders(comm, headers);
    }

  private:
    std::weak_ptr<Owner> owner_;
};
