/*
 * Turns command-line arguments into AppOptions and builds their usage text. parse resets the
 * options, fills in the default data directory, then walks the arguments once, taking a value for
 * each option that needs one. Host options go through normalizedBase, so each host becomes an http
 * address with a fixed trailing-slash form. The first unknown or malformed option stops the walk
 * with a message in error, and one rule between two options is checked after the walk.
 */
#include "app/AppOptions.h"

#include <cstdlib>
#include <map>

#include "platform/foundation/Settings.h"

namespace {

// Accepts only a whole-string number from 0 to 86400 seconds (one day). "2.5" passes. "5s" fails
// because strtod stops before the end. "-1" and "nan" fail the !(value >= 0) test, which also
// catches NaN.
bool parseSeconds(const std::string& text, double& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !(value >= 0) || value > 86400) return false;
    out = value;
    return true;
}

} // namespace

// The defaults shown come from defaultDataDir and Settings, so the text follows them.
std::string AppOptions::usage(const std::string& program) {
    return "Usage: " + program +
           " [options]\n"
           "  --data-dir DIR          where the program keeps its files (default: " +
           defaultDataDir() +
           ")\n"
           "  --config-host HOST      the operator's configuration scripts (default: " +
           platform::Settings::configHost() +
           ")\n"
           "  --backend-host HOST     the operator's backend scripts (default: " +
           platform::Settings::backendHost() +
           ")\n"
           "  --resolver-host HOST    the operator's address resolver (default: " +
           platform::Settings::resolverHost() +
           ")\n"
           "  --ad-server HOST        the ad networks' creative server (default: the configuration host)\n"
           "  --tablet                run as a tablet (768x1024) instead of a phone (320x568)\n"
           "  --network STATE         force the network state: wifi, mobile or none\n"
           "  --headless              open no window\n"
           "  --snapshot FILE         write the screen as PNG to FILE, then exit\n"
           "  --after SECONDS         take the snapshot this long after the launch has finished,\n"
           "                          however long the launch took (default: 5), once no page\n"
           "                          or picture is still on its way (waiting 20 s at most)\n"
           "  --automation PATH       take automation requests (JSON lines) on a Unix socket at PATH\n"
           "  --manual-clock          timers wait for the automation's \"advance\" (for tests)\n"
           "  --launch-notification JSON\n"
           "                          launch as the person opening this remote notification would\n"
           "  --help                  show this text\n"
           "HOST is host:port or an http:// address.\n";
}

std::string AppOptions::defaultDataDir() {
    // XDG_DATA_HOME wins when it is set and non-empty, then HOME under .local/share; with neither
    // set, a directory relative to the working directory is used.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/tavex";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.local/share/tavex";
    return ".tavex";
}

std::string AppOptions::normalizedBase(const std::string& host, bool closingSlash) {
    std::string base = host.find("://") == std::string::npos ? "http://" + host : host;
    if (closingSlash && (base.empty() || base.back() != '/')) base += '/';
    if (!closingSlash)
        while (!base.empty() && base.back() == '/')
            base.pop_back();
    return base;
}

AppOptions::Parse AppOptions::parse(const std::vector<std::string>& args, AppOptions& out,
                                    std::string& error) {
    // Reset first, so nothing from an earlier parse into the same object survives; after an error
    // return, out holds whatever was parsed up to that point.
    out = AppOptions{};
    out.dataDir = defaultDataDir();
    bool afterGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&](std::string& into) {
            // A missing or empty next argument is refused; any other next argument is taken as the
            // value, even one that starts with "--".
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                error = "option " + arg + " needs a value";
                return false;
            }
            // Advancing i here keeps the loop from reading the value as an option of its own.
            into = args[++i];
            return true;
        };
        std::string v;
        if (arg == "--help" || arg == "-h") {
            // Help returns at once, so "--help --bogus" gives Help while "--bogus --help" gives
            // Error. A repeated option keeps its last value.
            return Parse::Help;
        } else if (arg == "--data-dir") {
            if (!value(out.dataDir)) return Parse::Error;
        } else if (arg == "--config-host") {
            if (!value(v)) return Parse::Error;
            out.configHost = normalizedBase(v, true);
        } else if (arg == "--backend-host") {
            if (!value(v)) return Parse::Error;
            out.backendHost = normalizedBase(v, true);
        } else if (arg == "--resolver-host") {
            if (!value(v)) return Parse::Error;
            out.resolverHost = normalizedBase(v, false);
        } else if (arg == "--ad-server") {
            if (!value(v)) return Parse::Error;
            out.adServer = normalizedBase(v, true);
        } else if (arg == "--tablet") {
            out.tablet = true;
        } else if (arg == "--network") {
            if (!value(v)) return Parse::Error;
            static const std::map<std::string, platform::net::NetworkStatus> states{
                {"wifi", platform::net::NetworkStatus::ReachableViaWiFi},
                {"mobile", platform::net::NetworkStatus::ReachableViaWWAN},
                {"none", platform::net::NetworkStatus::NotReachable}};
            auto it = states.find(v);
            if (it == states.end()) {
                error = "--network takes wifi, mobile or none, not \"" + v + "\"";
                return Parse::Error;
            }
            out.network = it->second;
        } else if (arg == "--headless") {
            out.headless = true;
        } else if (arg == "--manual-clock") {
            out.manualClock = true;
        } else if (arg == "--snapshot") {
            if (!value(v)) return Parse::Error;
            out.snapshot = v;
        } else if (arg == "--automation") {
            if (!value(v)) return Parse::Error;
            out.automation = v;
        } else if (arg == "--launch-notification") {
            if (!value(v)) return Parse::Error;
            // Parsed without exceptions, so invalid text comes back as a discarded value instead
            // of throwing.
            auto payload = platform::Json::parse(v, nullptr, false);
            if (payload.is_discarded() || !payload.is_object()) {
                error = "--launch-notification takes a JSON object, not \"" + v + "\"";
                return Parse::Error;
            }
            out.launchNotification = std::move(payload);
        } else if (arg == "--after") {
            if (!value(v)) return Parse::Error;
            if (!parseSeconds(v, out.after)) {
                error = "--after takes a number of seconds, not \"" + v + "\"";
                return Parse::Error;
            }
            afterGiven = true;
        } else {
            error = "unknown option \"" + arg + "\"";
            return Parse::Error;
        }
    }
    // Checked after the loop, so --after may come before or after --snapshot.
    if (afterGiven && !out.snapshot) {
        error = "--after goes with --snapshot";
        return Parse::Error;
    }
    return Parse::Run;
}
