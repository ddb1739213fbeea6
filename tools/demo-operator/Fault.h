// Ways the demo operator can be told to misbehave for a run, so that the program's handling of
// broken replies, slow peers and lost connections can be seen and tested.
#pragma once
#include <cstddef>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace demo {

struct Fault {
    enum class Kind {
        EmptyBody,   // 200 with an empty body
        NotBase64,   // 200 with a body that is plain text, not Base64
        ServerError, // HTTP 500 with an error page
        NotFound,    // HTTP 404 with an empty body
        Stall,       // scripts: no answer for `seconds`; media: half the body, then nothing
        Drop,        // scripts: headers, then the connection closes; media: half the body, then closes
        Throttle,    // the body at `bytesPerSecond`
    };

    Kind kind = Kind::EmptyBody;
    std::string match; // hits requests whose path contains this text; empty hits every request
    int times = -1;    // how many requests it hits before it wears off; -1: all of them
    double seconds = 30;
    std::size_t bytesPerSecond = 64 * 1024;

    // Requests whose path contains `match`, `times` of them (-1: all).
    static Fault on(std::string match, Kind kind, int times = -1);
    // The k-th media segment (counted from 0) of every playlist.
    static Fault segment(int k, Kind kind);

    static std::optional<Kind> kindNamed(const std::string& name);
    static const char* nameOf(Kind kind);
    // From control parameters: fault=<name>&match=&times=&seconds=&rate=&segment=
    static std::optional<Fault> fromParams(const std::map<std::string, std::string>& params);
    nlohmann::json toJson() const;
};

} // namespace demo
