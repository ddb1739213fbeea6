// The program's command line: where its files live, which operator it talks to, the device it
// plays, a forced network state, the headless snapshot mode and the automation socket.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"

#include "platform/net/Reachability.h"

struct AppOptions {
    std::string dataDir;
    std::optional<std::string> configHost;
    std::optional<std::string> backendHost;
    std::optional<std::string> resolverHost;
    std::optional<std::string> adServer; // where the ad networks fetch creatives (default: config host)
    bool tablet = false;
    std::optional<platform::net::NetworkStatus> network;
    bool headless = false;
    std::optional<std::string> snapshot;
    double after = 5; // seconds after the launch has finished
    std::optional<std::string> automation;
    bool manualClock = false; // time moves only when the automation channel advances it
    std::optional<platform::Json> launchNotification; // a remote notification's payload (an object)

    enum class Parse { Run, Help, Error };
    // Reads the arguments (without the program name); on Error `error` says what is wrong.
    static Parse parse(const std::vector<std::string>& args, AppOptions& out, std::string& error);
    static std::string usage(const std::string& program);
    // $XDG_DATA_HOME/tavex, else ~/.local/share/tavex.
    static std::string defaultDataDir();
    // "host:port" or an address becomes an address with a scheme; a base gets its closing "/".
    static std::string normalizedBase(const std::string& host, bool closingSlash);
};
