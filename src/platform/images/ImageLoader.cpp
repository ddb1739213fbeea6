/*
 * Resolves an address to an image through the memory cache, then a disk read on a two-thread
 * queue, then an HTTP request. Every completion and cache change happens back on the main queue.
 * waiting_ gathers the completions for each address, so only the first request starts a fetch and
 * finish hands the single result to all of them. setImage ties each view to a token, and a result
 * is applied only while that token still holds. Queued work checks a weak pointer to alive_, so
 * work that outlives the loader does nothing.
 */
#include "platform/images/ImageLoader.h"

#include "platform/foundation/MainLoop.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/images/ImageCache.h"
#include "platform/net/HttpRequest.h"

namespace platform::images {

ImageLoader& ImageLoader::shared() {
    static ImageLoader loader;
    return loader;
}

ImageLoader::ImageLoader()
    : diskQueue_(std::make_unique<OperationQueue>("image-loader.disk", 2)),
      alive_(std::make_shared<bool>(true)) {}

ImageLoader::~ImageLoader() {
    *alive_ = false;
    diskQueue_.reset();
}

void ImageLoader::setImage(const std::shared_ptr<ui::ImageView>& view, const std::string& url,
                           std::shared_ptr<ui::Image> placeholder, Completion completion) {
    if (!view) return;
    // Each call gets a fresh token. Rebinding the same view overwrites its binding, so the earlier
    // load's callback finds a different token and returns.
    std::uint64_t token = nextToken_++;
    bindings_[view.get()] = Binding{view, token};
    view->setImage(std::move(placeholder));
    const ui::ImageView* key = view.get();
    load(url, [this, key, token, completion = std::move(completion)](std::shared_ptr<ui::Image> image,
                                                                     const std::string& u) {
        auto it = bindings_.find(key);
        if (it == bindings_.end() || it->second.token != token) return; // superseded or cancelled
        auto v = it->second.view.lock();
        bindings_.erase(it);
        if (!v) return;
        if (image) v->setImage(image);
        if (completion) completion(image, u);
    });
}

void ImageLoader::cancel(const ui::ImageView& view) {
    bindings_.erase(&view);
}

void ImageLoader::load(const std::string& url, Completion completion) {
    if (url.empty()) {
        if (completion) completion(nullptr, url);
        return;
    }
    // A memory hit completes synchronously, before load returns.
    if (auto hit = ImageCache::shared().memoryImage(url)) {
        if (completion) completion(hit, url);
        return;
    }
    auto& list = waiting_[url];
    list.push_back(std::move(completion));
    // Only the first waiter for an address starts the fetch; later waiters wait on it until
    // finish.
    if (list.size() == 1) fetchFromDisk(url);
}

void ImageLoader::fetchFromDisk(const std::string& url) {
    std::weak_ptr<bool> alive = alive_;
    diskQueue_->addOperation([this, url, alive] {
        std::shared_ptr<ui::Image> image;
        // Reading and decoding happen off the main thread. The result is posted back because the
        // caches and waiting_ are main-thread state.
        if (auto bytes = ImageCache::diskData(url)) image = ui::Image::fromData(*bytes);
        dispatch::async([this, url, image, alive] {
            // An expired flag means the loader was destroyed meanwhile, so its members must not be
            // touched.
            if (alive.expired()) return;
            if (image)
                finish(url, image);
            else
                fetchFromNetwork(url);
        });
    });
}

void ImageLoader::fetchFromNetwork(const std::string& url) {
    ++networkFetches_;
    auto req = net::HttpRequest::create(url);
    std::weak_ptr<bool> alive = alive_;
    auto done = [this, url, alive](net::HttpRequest& r) {
        if (alive.expired()) return;
        // Released after this report has returned.
        if (auto node = running_.extract(url); !node.empty())
            dispatch::async([req = std::move(node.mapped())] {});
        std::shared_ptr<ui::Image> image;
        int status = r.responseStatusCode();
        // Only a 2xx answer whose bytes decode counts as an image; an error page or bytes that are
        // not a picture give nullptr.
        if (!r.error() && status >= 200 && status < 300) image = ui::Image::fromData(r.responseData());
        if (image) {
            std::string bytes = r.responseData();
            // Only bytes that decoded are written to disk, on the disk queue, so a later load can
            // find them there.
            diskQueue_->addOperation(
                [url, bytes = std::move(bytes)] { ImageCache::storeOnDisk(url, bytes); });
        }
        finish(url, image);
    };
    req->onFinished = done;
    req->onFailed = done;
    running_[url] = req;
    req->startAsynchronous();
}

void ImageLoader::finish(const std::string& url, std::shared_ptr<ui::Image> image) {
    if (image) ImageCache::shared().storeInMemory(url, image);
    auto node = waiting_.extract(url);
    if (node.empty()) return;
    for (auto& c : node.mapped())
        if (c) c(image, url);
}

} // namespace platform::images
