// The InMobi network's splash-ad cache: keeps splash ads with their pictures and hands one out per
// request. It fills itself through a feed source that the app gives it, asked on the cache's own
// fetch thread; it then fetches the ads' pictures there too. A request is answered once, on the
// main queue: at once when an ad is kept, else when the fill brings one, or "no ad" when the
// time-out passes first (on the platform clock) or the fill brings none.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"

#include "platform/foundation/Timer.h"

namespace platform::adsdk {

class InMobiSplashCache;

// Asked, on the cache's fetch thread, to fill the cache: it hands what the operator sent to
// populate() (or nothing) before it returns.
class InMobiSplashFeedSource {
  public:
    virtual ~InMobiSplashFeedSource() = default;
    virtual void requestSplashFeed(InMobiSplashCache& cache) = 0;
};

// What a request is answered with: the ad record as JSON text and its pictures by address.
class InMobiSplashCacheReceiver {
  public:
    virtual ~InMobiSplashCacheReceiver() = default;
    virtual void splashAdAvailable(const std::string& adRecord,
                                   const std::map<std::string, std::string>& pictures) = 0;
    virtual void splashAdNotAvailable() = 0;
};

class InMobiSplashCache {
  public:
    static InMobiSplashCache& sharedInstance();

    void setImageCacheSizeMB(int megabytes);
    void setTimeoutMilliseconds(int ms);
    int timeoutMilliseconds() const;
    void setFeedSource(std::shared_ptr<InMobiSplashFeedSource> source);
    void setLogLevel(int level);

    // One answer for the receiver, on the main queue (nothing when it is gone by then).
    void requestSplashAd(std::weak_ptr<InMobiSplashCacheReceiver> receiver);
    // The operator's feed data (any thread): a list of ad records, or an object with "ads". Records
    // that are not objects are dropped; at most kMaxAds are kept.
    void populate(const platform::Json& data);
    // Fire and forget: a GET of an http(s) tracker address.
    void pingTracker(const std::string& url);

    // Forgets the ads, the pending requests and any fill under way (tests and a new launch).
    void reset();
    size_t storedAds() const;

    static constexpr size_t kMaxAds = 8;
    static constexpr size_t kMaxRecordBytes = 64 * 1024;

    // The records of feed data a fill keeps, in order: objects of at most kMaxRecordBytes, at most
    // kMaxAds of them.
    static std::vector<platform::Json> feedRecords(const platform::Json& data);
    // The picture address named inside a record's Base64 "pubContent" ("screenshots" -> "url"),
    // when it is an http(s) address.
    static std::optional<std::string> pictureAddress(const platform::Json& record);

  private:
    InMobiSplashCache() = default;
    struct Ad {
        std::string record;
        std::map<std::string, std::string> pictures;
    };
    void fill(std::uint64_t generation, std::shared_ptr<InMobiSplashFeedSource> source);
    void filled(std::uint64_t generation, std::vector<Ad> ads);
    void timedOut();
    void answerPending();

    mutable std::mutex mutex_; // guards what the fetch thread touches
    std::int64_t imageCacheBytes_ = 10 * 1024 * 1024;
    int timeoutMs_ = 1500;
    int logLevel_ = 0;
    std::shared_ptr<InMobiSplashFeedSource> source_;
    std::uint64_t generation_ = 0;
    bool filling_ = false;
    std::vector<platform::Json> populated_; // records handed over during the fill under way

    // main thread only
    std::vector<Ad> ads_;
    std::vector<std::weak_ptr<InMobiSplashCacheReceiver>> pending_;
    OneShotTimer timeout_;
};

} // namespace platform::adsdk
