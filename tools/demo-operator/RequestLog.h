// What the demo operator saw of each request it answered, kept in memory for tests in the same
// process and appended as JSON lines to a file for tests and people in other processes.
#pragma once
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace demo {

struct RecordedRequest {
    std::string server;                             // "config" or "backend": which of the two ports took it
    std::string method;                             // "GET", "POST", "HEAD"
    std::string path;                               // without the query
    std::string query;                              // the raw query text after "?", as sent
    std::multimap<std::string, std::string> params; // query parameters, %XX decoded ("+" kept)
    std::map<std::string, std::string> form;        // form fields of a POST body, decoded
    std::string userAgent;
    std::string acceptEncoding;
    std::string range;
    std::map<std::string, std::string> headers; // every request header, names in lower case
    int status = 0;                             // the HTTP status answered
    double time = 0;                            // seconds since the epoch

    // The first value of a query parameter, or "" when absent.
    std::string param(const std::string& key) const;
    bool hasParam(const std::string& key) const { return params.count(key) > 0; }
    // A request header by its name in any case, or "" when absent.
    std::string header(std::string name) const;

    nlohmann::json toJson() const;
    static RecordedRequest fromJson(const nlohmann::json& j);
};

class RequestLog {
  public:
    // With an empty path nothing is written to disk; otherwise the file starts empty.
    explicit RequestLog(std::filesystem::path file = {});

    void add(const RecordedRequest& r);
    std::vector<RecordedRequest> all() const;
    void clear();
    const std::filesystem::path& file() const { return file_; }

  private:
    mutable std::mutex mutex_;
    std::vector<RecordedRequest> entries_;
    std::filesystem::path file_;
    std::ofstream out_;
};

} // namespace demo
