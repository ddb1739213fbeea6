// What an API client reports to its owner, always on the main thread. Every operation is
// optional: a delegate overrides the ones it wants and names them in implementedOperations(), and
// the client calls nothing else.
#pragma once
#include <memory>

#include "platform/net/HttpRequest.h"

class ApiResponse;
class Communication;

class RequestDelegate {
  public:
    enum Operation : unsigned {
        DidSucceed = 1u << 0,
        DidFailed = 1u << 1,
        DidReceiveResponseHeaders = 1u << 2,
        AllOperations = DidSucceed | DidFailed | DidReceiveResponseHeaders,
    };

    virtual ~RequestDelegate() = default;

    // The operations this delegate implements; all three unless a delegate says otherwise.
    virtual unsigned implementedOperations() const { return AllOperations; }
    bool respondsTo(Operation op) const { return (implementedOperations() & op) != 0; }

    // A reply judged successful; the envelope may be absent (a body that deciphers to nothing).
    virtual void apiRequestDidSucceed(std::shared_ptr<ApiResponse> /*response*/, Communication& /*comm*/) {}
    // A failed request; the envelope is always absent: read the client's apiRes() and requestKey().
    virtual void apiRequestDidFailed(std::shared_ptr<ApiResponse> /*response*/, Communication& /*comm*/) {}
    // Raw mode only: the reply's headers, while the request runs.
    virtual void apiRequestdidReceiveResponseHeaders(Communication& /*comm*/,
                                                     const platform::net::Headers& /*responseHeaders*/) {}
};
