// Loads pictures by address for image views: the memory cache first, then the disk cache (read
// and decoded on the loader's own queue), then the network; shows a placeholder until the picture
// arrives and reports the outcome on the main thread. Requests for one address share one fetch.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"

namespace platform {
class OperationQueue;
}
namespace platform::net {
class HttpRequest;
}

namespace platform::images {

class ImageLoader {
  public:
    // image is nullptr when the address is empty or bad, the fetch failed or the bytes are no picture.
    using Completion = std::function<void(std::shared_ptr<ui::Image> image, const std::string& url)>;

    static ImageLoader& shared();
    ImageLoader();
    ~ImageLoader();

    // Shows `placeholder` (nothing when nullptr) at once, then the picture of `url` when it
    // arrives; a failure leaves the placeholder. A later call for the same view supersedes this
    // one, so a reused row never shows an earlier row's picture. A picture in memory is set
    // before this returns.
    void setImage(const std::shared_ptr<ui::ImageView>& view, const std::string& url,
                  std::shared_ptr<ui::Image> placeholder = nullptr, Completion completion = nullptr);
    // Forgets the view's pending picture (the fetch itself goes on for the caches).
    void cancel(const ui::ImageView& view);

    // Fetches the picture; the completion runs on the main thread (at once on a memory hit).
    void load(const std::string& url, Completion completion);

    // Requests started on the network so far (for tests of the caches).
    int networkFetchCount() const { return networkFetches_; }

  private:
    void fetchFromDisk(const std::string& url);
    void fetchFromNetwork(const std::string& url);
    void finish(const std::string& url, std::shared_ptr<ui::Image> image);

    struct Binding {
        std::weak_ptr<ui::ImageView> view;
        std::uint64_t token;
    };
    std::unordered_map<std::string, std::vector<Completion>> waiting_;
    std::unordered_map<const ui::ImageView*, Binding> bindings_;
    std::unordered_map<std::string, std::shared_ptr<net::HttpRequest>> running_;
    std::uint64_t nextToken_ = 1;
    int networkFetches_ = 0;
    std::unique_ptr<OperationQueue> diskQueue_;
    std::shared_ptr<bool> alive_;
};

} // namespace platform::images
