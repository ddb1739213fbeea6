/*
 * Holds decoded images in memory under a byte budget, and downloaded bytes as files on disk. The
 * memory side pairs a map from address to entry with a list of addresses, newest first. Each entry
 * keeps its list iterator, so a hit moves it to the front in constant time and trim evicts from
 * the back. The disk side is all static and touches only the filesystem.
 */
#include "platform/images/ImageCache.h"

#include <filesystem>
#include <fstream>
#include <glib.h>
#include <sstream>
#include <unistd.h>

#include "platform/foundation/Paths.h"

namespace fs = std::filesystem;

namespace platform::images {

ImageCache& ImageCache::shared() {
    static ImageCache cache;
    return cache;
}

ImageCache::ImageCache(std::int64_t memoryLimitBytes) : limit_(memoryLimitBytes) {}

std::shared_ptr<ui::Image> ImageCache::memoryImage(const std::string& url) {
    auto it = entries_.find(url);
    if (it == entries_.end()) return nullptr;
    // splice relinks the node without invalidating the iterator stored in the entry.
    order_.splice(order_.begin(), order_, it->second.order);
    return it->second.image;
}

void ImageCache::storeInMemory(const std::string& url, std::shared_ptr<ui::Image> image) {
    if (!image) return;
    auto it = entries_.find(url);
    if (it != entries_.end()) {
        // A replaced address first gives back its old cost, so bytes_ counts each address once.
        bytes_ -= it->second.cost;
        order_.erase(it->second.order);
        entries_.erase(it);
    }
    // Cost is four bytes per pixel: a 100 by 50 image costs 20000.
    std::int64_t cost = std::int64_t(image->pixelWidth()) * image->pixelHeight() * 4;
    order_.push_front(url);
    entries_[url] = Entry{std::move(image), cost, order_.begin()};
    bytes_ += cost;
    trim();
}

void ImageCache::trim() {
    // The newest entry stays even when it alone is over the limit.
    while (bytes_ > limit_ && order_.size() > 1) {
        // back() is the least recently used address. Its map entry exists because every insert and
        // erase changes both containers together.
        auto it = entries_.find(order_.back());
        bytes_ -= it->second.cost;
        entries_.erase(it);
        order_.pop_back();
    }
}

void ImageCache::clearMemory() {
    entries_.clear();
    order_.clear();
    bytes_ = 0;
}

void ImageCache::setMemoryLimit(std::int64_t bytes) {
    limit_ = bytes;
    trim();
}

std::string ImageCache::diskFolder() {
    return Paths::caches() + "/ImageCache";
}

std::string ImageCache::diskPath(const std::string& url) {
    // The MD5 hex digest gives a fixed-length file name without slashes, whatever the address
    // holds.
    gchar* digest =
        g_compute_checksum_for_string(G_CHECKSUM_MD5, url.c_str(), static_cast<gssize>(url.size()));
    std::string path = diskFolder() + "/" + digest;
    g_free(digest);
    return path;
}

std::optional<std::string> ImageCache::diskData(const std::string& url) {
    std::ifstream in(diskPath(url), std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    std::string bytes = s.str();
    // An empty file counts as a miss, like a missing one.
    if (bytes.empty()) return std::nullopt;
    return bytes;
}

bool ImageCache::storeOnDisk(const std::string& url, const std::string& bytes) {
    std::error_code ec;
    fs::create_directories(diskFolder(), ec);
    // Written under a temporary name and renamed, so a reader never sees half a file.
    std::string path = diskPath(url);
    std::string tmp = path + ".part" + std::to_string(::getpid()) + "-" +
                      std::to_string(reinterpret_cast<std::uintptr_t>(&bytes));
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return false;
    }
    fs::rename(tmp, path, ec);
    if (ec) fs::remove(tmp, ec);
    return !ec;
}

void ImageCache::clearDisk() {
    std::error_code ec;
    fs::remove_all(diskFolder(), ec);
}

} // namespace platform::images
