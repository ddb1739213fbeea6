/*
 * Records each answered request in memory behind a mutex and, when built with a file path, also
 * appends it to that file as one flushed JSON line. toJson and fromJson are a round trip, so
 * another process can rebuild the same records from the file. The in-memory list and the file
 * diverge after clear, which empties only the list.
 */
#include "demo-operator/RequestLog.h"

#include <cctype>

namespace demo {

std::string RecordedRequest::param(const std::string& key) const {
    auto it = params.find(key);
    return it == params.end() ? std::string() : it->second;
}

// The name is lowered before lookup because the headers map is keyed by lower-case names, so
// "User-Agent" finds "user-agent".
std::string RecordedRequest::header(std::string name) const {
    for (auto& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

nlohmann::json RecordedRequest::toJson() const {
    nlohmann::json p = nlohmann::json::array();
    // Parameters go out as [key, value] pairs rather than an object, because the multimap can hold
    // one key several times and a JSON object could not.
    for (const auto& [k, v] : params)
        p.push_back({k, v});
    return {{"server", server},
            {"method", method},
            {"path", path},
            {"query", query},
            {"params", p},
            {"form", form},
            {"user_agent", userAgent},
            {"accept_encoding", acceptEncoding},
            {"range", range},
            {"headers", headers},
            {"status", status},
            {"time", time}};
}

RecordedRequest RecordedRequest::fromJson(const nlohmann::json& j) {
    RecordedRequest r;
    r.server = j.value("server", "");
    r.method = j.value("method", "");
    r.path = j.value("path", "");
    r.query = j.value("query", "");
    // Entries that are not two-element arrays are skipped. Absent fields keep their defaults: ""
    // for text, 0 for status and time.
    if (j.contains("params"))
        for (const auto& kv : j["params"])
            if (kv.is_array() && kv.size() == 2)
                r.params.emplace(kv[0].get<std::string>(), kv[1].get<std::string>());
    if (j.contains("form") && j["form"].is_object())
        for (const auto& [k, v] : j["form"].items())
            r.form[k] = v.get<std::string>();
    r.userAgent = j.value("user_agent", "");
    r.acceptEncoding = j.value("accept_encoding", "");
    r.range = j.value("range", "");
    if (j.contains("headers") && j["headers"].is_object())
        for (const auto& [k, v] : j["headers"].items())
            r.headers[k] = v.get<std::string>();
    r.status = j.value("status", 0);
    r.time = j.value("time", 0.0);
    return r;
}

RequestLog::RequestLog(std::filesystem::path file) : file_(std::move(file)) {
    if (!file_.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(file_.parent_path(), ec);
        // Truncating makes each run start with an empty file. A failed directory creation or open
        // is not reported; out_ then stays closed and add keeps requests in memory only.
        out_.open(file_, std::ios::trunc); // one run per file
    }
}

void RequestLog::add(const RecordedRequest& r) {
    std::lock_guard lock(mutex_);
    entries_.push_back(r);
    if (out_.is_open()) {
        // A dump with indent -1 is compact with no newlines, so each record is exactly one line.
        // The replace handler substitutes invalid UTF-8 instead of throwing.
        out_ << r.toJson().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
        // Flushing after every record lets a reader in another process see each request as soon as
        // it is logged.
        out_.flush();
    }
}

std::vector<RecordedRequest> RequestLog::all() const {
    std::lock_guard lock(mutex_);
    // Returns a copy taken under the lock, so callers can iterate it without holding the mutex
    // while add runs.
    return entries_;
}

void RequestLog::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

} // namespace demo
