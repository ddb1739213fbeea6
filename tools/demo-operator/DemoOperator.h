// The operator's side on one machine: every script the program calls (answered as enciphered
// envelopes), the catalogue with drawn posters, source-site episode pages, the address resolver,
// ad configuration and sample media. It listens on two ports: the configuration port serves the
// configuration and the frontend scripts, the backend port the backend scripts and the resolver;
// media, pages, posters and the control endpoints are on both.
//
//   DemoOperator op(DemoOperator::Options::onFreePorts(tmp));
//   op.start();
//   op.configBase();            // "http://127.0.0.1:<port>/"
//   op.setScenario("adv-28");   // what init.php answers
//   op.setFault(demo::Fault::on("detail.php", demo::Fault::Kind::Stall, 1));
//   op.requests();              // what it was asked
//
// Other processes drive it over HTTP: GET /__control?scenario=...&fault=...&match=...&times=...
// (fault=none clears the faults, clear=requests forgets the recorded requests), and GET
// /__requests[?path=<text>] for the recorded requests as a JSON array.
#pragma once
#include "demo-operator/AdNetworks.h"
#include "demo-operator/Catalogue.h"
#include "demo-operator/Fault.h"
#include "demo-operator/Push.h"
#include "demo-operator/RequestLog.h"
#include "demo-operator/SplashAds.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class DemoOperator {
  public:
    struct Options {
        int configPort = 8080; // 0: any free port
        int backendPort = 8888;
        std::string host = "127.0.0.1";
        // Requests are appended to <dataDir>/requests.jsonl; media live in <dataDir>/media.
        std::filesystem::path dataDir;
        // Where the sample media are made and kept; empty: <dataDir>/media. Tests may share one.
        std::filesystem::path mediaDir;
        std::string scenario = "normal";
        std::string envelopeKey = "k#w71!pz";
        bool makeMedia = false; // make the media inside start(), before it returns

        // A media folder that test programs share, so ffmpeg runs once per build: $TAVEX_DEMO_MEDIA,
        // else $TAVEX_BINARY_DIR/demo-media, else "demo-media" beside the running program.
        static std::filesystem::path sharedMediaDir();

        // Free ports on 127.0.0.1 and the given data folder: what a test wants.
        static Options onFreePorts(std::filesystem::path dataDir) {
            Options o;
            o.configPort = 0;
            o.backendPort = 0;
            o.dataDir = std::move(dataDir);
            return o;
        }
        // Free ports with the shared media, made (once) before start() returns: what a journey wants.
        static Options withSharedMedia(std::filesystem::path dataDir) {
            Options o = onFreePorts(std::move(dataDir));
            o.mediaDir = sharedMediaDir();
            o.makeMedia = true;
            return o;
        }
    };

    explicit DemoOperator(Options options);
    ~DemoOperator();
    DemoOperator(const DemoOperator&) = delete;
    DemoOperator& operator=(const DemoOperator&) = delete;

    // Binds both ports and serves from threads of its own. False, with a reason, when a port
    // cannot be bound or the media cannot be made.
    bool start(std::string* error = nullptr);
    void stop();

    int configPort() const;
    int backendPort() const;
    std::string configBase() const;      // "http://127.0.0.1:<config port>/"
    std::string backendBase() const;     // "http://127.0.0.1:<backend port>/"
    std::string resolverAddress() const; // backendBase() + "m3u8"
    demo::Addresses addresses() const;

    // Launch scenarios, each the name of what init.php answers: "normal", "no-answer" (the
    // connection closes), "status-500" (status 500 with the full data), "adv-26", "adv-28",
    // "adv-59", "adv-69" (an `adv` entry of that id), "review" (review mode), "no-bases" (no base
    // addresses), "no-ads" (normal launch; every ad source list is empty).
    static const std::vector<std::string>& scenarios();
    bool setScenario(const std::string& name); // false, and unchanged, for an unknown name
    std::string scenario() const;

    void setFault(const demo::Fault& fault); // replaces every fault with this one
    void addFault(const demo::Fault& fault);
    void clearFaults();
    std::vector<demo::Fault> faults() const;

    std::vector<demo::RecordedRequest> requests() const;
    // The recorded requests whose path ends with `path` ("init.php", "/m3u8").
    std::vector<demo::RecordedRequest> requestsTo(const std::string& path) const;
    void clearRequests();
    std::filesystem::path requestLogFile() const;

    // Makes the sample media (ffmpeg), reusing what an earlier run made.
    bool makeMedia(std::string* error = nullptr);
    // Stops a makeMedia() under way on another thread.
    void cancelMakeMedia();
    bool mediaReady() const;

    const demo::Catalogue& catalogue() const;
    // The launch splash's scripting: which `adv` entry init.php answers and whether the networks fill.
    demo::SplashAds& splashAds();
    // The push endpoint: tokens, queued payloads and the recorded device registrations.
    demo::Push& push() const;
    // The ad networks' scripts, source lists and click answer (also driven by /__control?adnet=...).
    demo::AdNetworks& adNetworks();
    // A payload as the scripts answer it: Base64 of the DES ciphertext of the JSON envelope.
    std::string seal(const nlohmann::json& envelope) const;
    // The envelope of a sealed body, or nothing when it does not decipher to JSON.
    std::optional<nlohmann::json> open(const std::string& body) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
