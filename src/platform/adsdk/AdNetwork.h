// What the stand-ins of the four ad networks (GDT, Google, InMobi, Baidu) share: the ad server
// they fetch creatives from, the creative they get, their errors, the base of their delegates and
// the rule by which every callback is delivered.
//
// Delivery rule of every network object in this folder: a callback arrives on a later turn of the
// main queue, never inside the call that caused it, and never once the object was dropped, its
// delegate cleared (setDelegate(nullptr)) or its delegate destroyed. Delegates are held without
// being retained, so an owner that is its objects' delegate makes no cycle.
//
// The ad server answers GET <address>adnet/<network>/<kind>?appkey=..&placeid=..&count=.. with
// JSON: {"fill":true,"ads":[creative...]} or {"fill":false,"code":N,"message":"..."}; see
// AdCreative for a creative's fields. The demo operator serves it.
//
// Views carry identifiers that scripts and end-to-end tests find them by: "ad.banner.<network>"
// (a banner; "ad.banner.close" its own close control), "ad.interstitial" with
// "ad.interstitial.picture" and "ad.interstitial.close", and "ad.native.baidu".
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::net {
class HttpRequest;
}

namespace platform::adsdk {

enum class Network { GDT, Google, InMobi, Baidu };
enum class AdKind { Banner, Interstitial, Native, Splash };
const char* networkName(Network n); // "gdt", "google", "inmobi", "baidu"
const char* kindName(AdKind k);     // "banner", "interstitial", "native", "splash"

// The process-wide address of the ad server, a base with its closing "/". Unless set it follows
// the operator's configuration host (platform::Settings::configHost()).
class AdServer {
  public:
    static std::string address();
    static void setAddress(std::string base); // empty: follow the configuration host again
};

struct AdError {
    enum Code : int {
        NoFill = 5004,         // the server had no ad
        NetworkFailure = 5002, // the server could not be reached or answered a failure status
        BadReply = 5003,       // the answer is no creative list we can read
        NoPicture = 5006,      // the creative's picture could not be loaded
        NotInitialised = 5007, // InMobi: load before InMobiSdk::initWithAccountID
        BadContent = 5008,     // InMobi native: the ad content is no JSON object
    };
    int code = 0;
    std::string description;
};

// One ad as the server gives it.
struct AdCreative {
    std::string title;
    std::string desc;
    std::string icon;    // icon picture address
    std::string img;     // main picture address
    std::string landing; // the address a click opens
    int width = 0;
    int height = 0;
    std::vector<std::string> impressionTrackers; // pinged (GET) once when the ad is shown
    std::vector<std::string> clickTrackers;      // pinged (GET) on each click
    int materialType = 0;                        // Baidu native: 0 a plain picture
    bool expired = false;                        // the ad object reports itself expired
    std::string content;                         // InMobi native: the ad content, JSON text
};

// Base of every network delegate. It lets a network object notice a delegate that was destroyed
// without clearing itself, so that no callback ever reaches freed memory.
class AdDelegate {
  public:
    AdDelegate() = default;
    AdDelegate(const AdDelegate&) {}
    AdDelegate& operator=(const AdDelegate&) { return *this; }
    virtual ~AdDelegate() = default;
    std::weak_ptr<const int> lifetime() const { return alive_; }

  private:
    std::shared_ptr<const int> alive_ = std::make_shared<const int>(0);
};

// A delegate held without retaining it: get() is nullptr once cleared or once the delegate died.
template <class D> class DelegateRef {
  public:
    void set(D* d) {
        d_ = d;
        life_ = d ? static_cast<const AdDelegate*>(d)->lifetime() : std::weak_ptr<const int>();
    }
    D* get() const { return d_ && !life_.expired() ? d_ : nullptr; }

  private:
    D* d_ = nullptr;
    std::weak_ptr<const int> life_;
};

// Posts work to the main queue on behalf of one object: the work runs on a later turn only while
// the gate lives and has not been reset since (a new load, a teardown).
class CallbackGate {
  public:
    void post(std::function<void()> fn);
    void reset() { token_ = std::make_shared<char>(0); }
    // A guard that work running later can test: alive() is false once the gate died or was reset.
    std::weak_ptr<char> guard() const { return token_; }

  private:
    std::shared_ptr<char> token_ = std::make_shared<char>(0);
};

// One request of creatives from the ad server. The completion runs on a later turn of the main
// queue with the creatives (at least one) or an error; destroying the request cancels it, and
// nothing of it runs afterwards.
class CreativeRequest {
  public:
    using Completion = std::function<void(std::vector<AdCreative> ads, std::optional<AdError> error)>;
    CreativeRequest(Network network, AdKind kind, std::map<std::string, std::string> params,
                    Completion completion);
    ~CreativeRequest();
    CreativeRequest(const CreativeRequest&) = delete;
    CreativeRequest& operator=(const CreativeRequest&) = delete;

    // Reads an answer of the ad server (bounded: size, nesting, number of ads).
    static std::vector<AdCreative> parse(const std::string& body, AdError& error);
    static constexpr std::size_t kMaxBodyBytes = 256 * 1024;
    static constexpr std::size_t kMaxAds = 10;

  private:
    std::shared_ptr<net::HttpRequest> request_;
    CallbackGate gate_;
};

// Pings each address with a GET whose answer nobody reads.
void pingTrackers(const std::vector<std::string>& urls);
// "Leaves the app": opens the landing address through the application. False when it cannot.
bool openLanding(const std::string& url);
// Height of a banner: 90 on a tablet, else 50.
double bannerHeight();

} // namespace platform::adsdk
