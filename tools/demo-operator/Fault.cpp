/*
 * Builds Fault values three ways: from code with a path fragment, from a segment index turned into
 * that segment's file name, or from control parameters whose fault name is looked up in a name
 * table shared with nameOf. toJson writes a Fault back out under the same names. fromParams yields
 * nothing when the name is missing or unknown, or when any number fails to parse.
 */
#include "demo-operator/Fault.h"

#include <array>
#include <cstdio>
#include <utility>

namespace demo {

namespace {
// Each kind's name in control parameters and in JSON. kindNamed and nameOf both search this table,
// so a name added here works in both directions.
constexpr std::array<std::pair<Fault::Kind, const char*>, 7> kNames{{
    {Fault::Kind::EmptyBody, "empty"},
    {Fault::Kind::NotBase64, "not-base64"},
    {Fault::Kind::ServerError, "status-500"},
    {Fault::Kind::NotFound, "404"},
    {Fault::Kind::Stall, "stall"},
    {Fault::Kind::Drop, "drop"},
    {Fault::Kind::Throttle, "throttle"},
}};

// Example: k = 7 gives "/seg007.ts", which a Fault matches as a substring of any playlist's
// segment with index 7.
std::string segmentName(int k) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "/seg%03d.ts", k);
    return buf;
}
} // namespace

Fault Fault::on(std::string match, Kind kind, int times) {
    Fault f;
    f.kind = kind;
    f.match = std::move(match);
    f.times = times;
    return f;
}

Fault Fault::segment(int k, Kind kind) {
    Fault f;
    f.kind = kind;
    f.match = segmentName(k);
    return f;
}

std::optional<Fault::Kind> Fault::kindNamed(const std::string& name) {
    for (const auto& [kind, n] : kNames)
        if (name == n) return kind;
    return std::nullopt;
}

const char* Fault::nameOf(Kind kind) {
    for (const auto& [k, n] : kNames)
        if (k == kind) return n;
    return "";
}

std::optional<Fault> Fault::fromParams(const std::map<std::string, std::string>& params) {
    auto get = [&](const char* key) -> std::optional<std::string> {
        auto it = params.find(key);
        if (it == params.end()) return std::nullopt;
        return it->second;
    };
    auto name = get("fault");
    if (!name) return std::nullopt;
    auto kind = kindNamed(*name);
    if (!kind) return std::nullopt;
    Fault f;
    f.kind = *kind;
    try {
        if (auto m = get("match")) f.match = *m;
        // Read after "match", so a segment parameter replaces a match given with it. stoi throws
        // on text that does not start with a number, and the catch turns that into no fault.
        if (auto s = get("segment")) f.match = segmentName(std::stoi(*s));
        if (auto t = get("times")) f.times = std::stoi(*t);
        if (auto s = get("seconds")) f.seconds = std::stod(*s);
        if (auto r = get("rate")) f.bytesPerSecond = std::stoul(*r);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // A rate of 0 is raised to 1 byte per second, the slowest throttle.
    if (f.bytesPerSecond == 0) f.bytesPerSecond = 1;
    return f;
}

nlohmann::json Fault::toJson() const {
    return {{"fault", nameOf(kind)},
            {"match", match},
            {"times", times},
            {"seconds", seconds},
            {"rate", bytesPerSecond}};
}

} // namespace demo
