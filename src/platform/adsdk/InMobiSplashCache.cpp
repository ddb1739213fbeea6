/*
 * Caches InMobi splash ads and hands out one ad per request. Requests are queued on the main
 * thread. When nothing is kept, a fill starts on a detached thread: the fill asks the feed source,
 * collects what populate() received, fetches each ad's picture within a byte budget, and posts the
 * results back to the main queue. A generation counter, read under the mutex, ties populate()
 * calls and results to the current fill, so a reset or a newer fill discards stale work. A
 * one-shot timer answers waiting receivers with "no ad" when the fill is slow.
 */
#include "platform/adsdk/InMobiSplashCache.h"

#include <algorithm>
#include <cstdio>
#include <thread>

#include <glib.h>

#include "platform/adsdk/SplashCreative.h"
#include "platform/foundation/MainLoop.h"
#include "platform/net/HttpRequest.h"

using json = platform::Json;

namespace platform::adsdk {

namespace {

// The fill that the current fetch thread runs (0 on every other thread).
thread_local std::uint64_t fillOfThisThread = 0;

} // namespace

std::optional<std::string> InMobiSplashCache::pictureAddress(const json& record) {
    auto content = record.find("pubContent");
    if (content == record.end() || !content->is_string()) return std::nullopt;
    const std::string text = content->get<std::string>();
    gsize length = 0;
    guchar* bytes = g_base64_decode(text.c_str(), &length);
    const std::string decoded(reinterpret_cast<const char*>(bytes), length);
    g_free(bytes);
    // Passing false for allow_exceptions returns a discarded value instead of throwing on bad
    // JSON.
    json inner = json::parse(decoded, nullptr, false);
    if (inner.is_discarded() || !inner.is_object()) return std::nullopt;
    auto shots = inner.find("screenshots");
    if (shots == inner.end() || !shots->is_object()) return std::nullopt;
    auto url = shots->find("url");
    if (url == shots->end() || !url->is_string()) return std::nullopt;
    const std::string address = url->get<std::string>();
    if (address.rfind("http://", 0) != 0 && address.rfind("https://", 0) != 0) return std::nullopt;
    return address;
}

std::vector<json> InMobiSplashCache::feedRecords(const json& data) {
    const json* list = &data;
    // Both shapes are accepted: a bare array of records, or an object whose "ads" member holds
    // that array.
    if (data.is_object() && data.contains("ads")) list = &data["ads"];
    std::vector<json> records;
    if (!list->is_array()) return records;
    for (const auto& record : *list) {
        // Only kept records count toward the cap: a dropped 70 000-byte record does not stop a
        // later small record from being kept.
        if (records.size() >= kMaxAds) break;
        if (record.is_object() && record.dump().size() <= kMaxRecordBytes) records.push_back(record);
    }
    return records;
}

InMobiSplashCache& InMobiSplashCache::sharedInstance() {
    // Never destroyed: a fill thread may still be running when the process ends.
    static auto* cache = new InMobiSplashCache();
    return *cache;
}

void InMobiSplashCache::setImageCacheSizeMB(int megabytes) {
    std::lock_guard lock(mutex_);
    // Clamped to 1–256 MB and computed in 64 bits. For example, 0 becomes 1 MB and 1000 becomes
    // 256 MB.
    imageCacheBytes_ = std::int64_t{std::clamp(megabytes, 1, 256)} * 1024 * 1024;
}

void InMobiSplashCache::setTimeoutMilliseconds(int ms) {
    std::lock_guard lock(mutex_);
    // Clamped to the range 1 ms to 60 s.
    timeoutMs_ = std::clamp(ms, 1, 60000);
}

int InMobiSplashCache::timeoutMilliseconds() const {
    std::lock_guard lock(mutex_);
    return timeoutMs_;
}

void InMobiSplashCache::setFeedSource(std::shared_ptr<InMobiSplashFeedSource> source) {
    std::lock_guard lock(mutex_);
    source_ = std::move(source);
}

void InMobiSplashCache::setLogLevel(int level) {
    std::lock_guard lock(mutex_);
    logLevel_ = level;
}

size_t InMobiSplashCache::storedAds() const {
    return ads_.size();
}

void InMobiSplashCache::requestSplashAd(std::weak_ptr<InMobiSplashCacheReceiver> receiver) {
    pending_.push_back(std::move(receiver));
    if (!ads_.empty()) {
        // The answer comes through the main queue, so it always arrives after this call returns.
        dispatch::async([this] { answerPending(); });
        return;
    }
    std::shared_ptr<InMobiSplashFeedSource> source;
    std::uint64_t generation = 0;
    int timeoutMs = 0;
    {
        std::lock_guard lock(mutex_);
        source = source_;
        timeoutMs = timeoutMs_;
        // Starts a fill only when none is running. The new generation makes any older fill
        // thread's work stale.
        if (source && !filling_) {
            filling_ = true;
            generation = ++generation_;
            populated_.clear();
        }
    }
    if (!source) {
        dispatch::async([this] { answerPending(); });
        return;
    }
    // The timer starts only if it is not already running, so later requests never push back the
    // deadline. For example, 1500 ms becomes 1.5 s.
    if (!timeout_.isActive()) timeout_.start(timeoutMs / 1000.0, [this] { timedOut(); });
    // A generation of 0 means a fill is already under way, and this request waits for that fill.
    if (generation) std::thread([this, generation, source] { fill(generation, source); }).detach();
}

void InMobiSplashCache::populate(const json& data) {
    auto records = feedRecords(data);
    std::lock_guard lock(mutex_);
    // Accepts data only from the thread running the current fill. Other threads have 0, and an
    // older fill's thread has a stale generation.
    if (fillOfThisThread == 0 || fillOfThisThread != generation_) return;
    for (auto& record : records) {
        // The cap holds across several populate calls within one fill.
        if (populated_.size() >= kMaxAds) break;
        populated_.push_back(std::move(record));
    }
}

void InMobiSplashCache::fill(std::uint64_t generation, std::shared_ptr<InMobiSplashFeedSource> source) {
    // Tags this thread so that populate() calls made by the source are matched to this fill.
    fillOfThisThread = generation;
    source->requestSplashFeed(*this);
    std::vector<json> records;
    std::int64_t budget = 0;
    {
        std::lock_guard lock(mutex_);
        // A reset or a newer fill during the source call makes this fill's records worthless.
        if (generation != generation_) return;
        records = std::move(populated_);
        populated_.clear();
        budget = imageCacheBytes_;
    }
    std::vector<Ad> ads;
    for (const auto& record : records) {
        Ad ad{record.dump(), {}};
        if (auto address = pictureAddress(record)) {
            auto request = net::HttpRequest::create(*address);
            request->setMaxBodyBytes(budget);
            request->startSynchronous();
            const std::string& bytes = request->responseData();
            if (!request->error() && request->responseStatusCode() == 200 && !bytes.empty() &&
                static_cast<std::int64_t>(bytes.size()) <= budget) {
                budget -= static_cast<std::int64_t>(bytes.size());
                ad.pictures[*address] = bytes;
            }
        }
        // An ad whose picture failed to load is still kept, with an empty picture map.
        ads.push_back(std::move(ad));
    }
    dispatch::async([this, generation, ads = std::move(ads)]() mutable { filled(generation, std::move(ads)); });
}

void InMobiSplashCache::filled(std::uint64_t generation, std::vector<Ad> ads) {
    {
        std::lock_guard lock(mutex_);
        // Results from a stale fill are dropped without touching filling_.
        if (generation != generation_) return;
        filling_ = false;
        if (logLevel_ > 0) std::fprintf(stderr, "InMobi splash cache: %zu ads filled\n", ads.size());
    }
    for (auto& ad : ads)
        if (ads_.size() < kMaxAds) ads_.push_back(std::move(ad));
    answerPending();
}

void InMobiSplashCache::timedOut() {
    // Whoever waits now hears "no ad"; a fill that comes later stays for the next request.
    auto pending = std::move(pending_);
    pending_.clear();
    for (auto& weak : pending)
        if (auto receiver = weak.lock()) receiver->splashAdNotAvailable();
}

void InMobiSplashCache::answerPending() {
    auto pending = std::move(pending_);
    pending_.clear();
    if (pending.empty()) return;
    // filling_ is read under the mutex, because reset() and requestSplashAd also write it.
    bool filling = false;
    {
        std::lock_guard lock(mutex_);
        filling = filling_;
    }
    for (auto& weak : pending) {
        auto receiver = weak.lock();
        if (!receiver) continue;
        if (!ads_.empty()) {
            // Ads are handed out oldest first. With one ad and three live receivers during a fill,
            // the first receiver gets the ad and the other two are queued again.
            Ad ad = std::move(ads_.front());
            ads_.erase(ads_.begin());
            receiver->splashAdAvailable(ad.record, ad.pictures);
        } else if (filling) {
            pending_.push_back(weak); // the fill under way may still bring one
        } else {
            receiver->splashAdNotAvailable();
        }
    }
    // The timer keeps running while re-queued receivers wait, and stops once nobody is waiting.
    if (pending_.empty()) timeout_.cancel();
}

void InMobiSplashCache::pingTracker(const std::string& url) {
    pingTrackers({url});
}

void InMobiSplashCache::reset() {
    {
        std::lock_guard lock(mutex_);
        // Bumping the generation makes a running fill's populate() calls and its results be
        // ignored.
        ++generation_;
        filling_ = false;
        populated_.clear();
        source_.reset();
        timeoutMs_ = 1500;
        imageCacheBytes_ = 10 * 1024 * 1024;
    }
    // These main-thread members are cleared outside the lock, as only the main thread touches
    // them.
    ads_.clear();
    pending_.clear();
    timeout_.cancel();
}

} // namespace platform::adsdk
