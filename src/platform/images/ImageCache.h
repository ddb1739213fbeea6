// The image loader's two caches: decoded images in memory (least recently used dropped first,
// bounded by pixel bytes) and the downloaded bytes on disk under Caches/ImageCache, one file per
// address named by the digest of the address.
#pragma once
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/ui/Image.h"

namespace platform::images {

class ImageCache {
  public:
    static ImageCache& shared();
    explicit ImageCache(std::int64_t memoryLimitBytes = 64 << 20);

    // Memory cache (main thread).
    std::shared_ptr<ui::Image> memoryImage(const std::string& url);
    void storeInMemory(const std::string& url, std::shared_ptr<ui::Image> image);
    void clearMemory();
    std::int64_t memoryBytes() const { return bytes_; }
    void setMemoryLimit(std::int64_t bytes);

    // Disk cache (any thread): the folder is read from the paths at the time of each call.
    static std::string diskFolder();
    static std::string diskPath(const std::string& url);
    static std::optional<std::string> diskData(const std::string& url);
    static bool storeOnDisk(const std::string& url, const std::string& bytes);
    static void clearDisk();

  private:
    struct Entry {
        std::shared_ptr<ui::Image> image;
        std::int64_t cost;
        std::list<std::string>::iterator order;
    };
    void trim();
    std::unordered_map<std::string, Entry> entries_;
    std::list<std::string> order_; // most recently used first
    std::int64_t bytes_ = 0;
    std::int64_t limit_;
};

} // namespace platform::images
