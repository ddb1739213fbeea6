// A queue of operations run on threads of its own, at most `maxConcurrent` at once, in order.
#pragma once
#include <functional>
#include <memory>
#include <string>

namespace platform {

class OperationQueue {
  public:
    explicit OperationQueue(std::string name, int maxConcurrent = 1);
    ~OperationQueue(); // waits for the running operations; drops those not started

    void addOperation(std::function<void()> fn);
    void cancelAllOperations(); // drops those not yet started
    void waitUntilAllOperationsAreFinished();
    int operationCount() const;
    int maxConcurrentOperationCount() const;
    void setMaxConcurrentOperationCount(int n);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace platform
