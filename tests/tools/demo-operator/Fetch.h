// A blocking HTTP client for the operator tests, on libcurl like the program's own.
#pragma once
#include <curl/curl.h>
#include <map>
#include <string>
#include <vector>

namespace fetchtest {

struct Fetched {
    CURLcode error = CURLE_OK;
    long status = 0;
    std::string body;
    std::map<std::string, std::string> headers; // names in lower case
    bool ok() const { return error == CURLE_OK; }
    std::string header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

struct Request {
    std::vector<std::string> headers;
    std::string form; // a form POST body when not empty
    bool head = false;
    std::string acceptEncoding; // asked for and decoded by the client, as the program's client does
    long timeoutMs = 10000;

    static Request with(std::vector<std::string> headers, std::string acceptEncoding = "") {
        Request r;
        r.headers = std::move(headers);
        r.acceptEncoding = std::move(acceptEncoding);
        return r;
    }
};

Fetched fetch(const std::string& url, const Request& request = {});

} // namespace fetchtest
