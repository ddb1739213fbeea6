// A local media server for the download tests: playlists and segment bytes made by the test, with
// failures, delays and range handling chosen per path, and a record of every request.
#pragma once
#include "support/LocalServer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

struct ServedFile {
    ServedFile(std::string body = {}, int status = 200, bool honourRanges = true, int delayMs = 0,
               bool holdUntilReleased = false)
        : body(std::move(body)), status(status), honourRanges(honourRanges), delayMs(delayMs),
          holdUntilReleased(holdUntilReleased) {}

    std::string body;
    int status = 200;
    bool honourRanges = true;
    int delayMs = 0;
    bool holdUntilReleased = false; // the answer waits for the next release() (or the server's end)
    std::string type = "application/octet-stream";
    std::string location;     // a redirect to this address
    bool dropHalfway = false; // the connection closes after half the body
    bool endless = false;     // the body again and again, chunked without a length, until the client leaves
    // Sent `chunkBytes` at a time with a pause of `chunkDelayMs` before each (0: all at once).
    int chunkDelayMs = 0;
    size_t chunkBytes = 16384;
};

struct SeenRequest {
    std::string path;
    std::map<std::string, std::string> headers; // lower-case names
};

class EpisodeServer {
  public:
    EpisodeServer() {
        auto& s = server_.server();
        s.set_keep_alive_max_count(1);
        // Long enough that a loaded machine still gets its request line in. The keep-alive wait
        // is also the wait for a connection's first request: at 0 the server gives a client only
        // 10 ms between connecting and sending, and closes the connection unanswered after that.
        s.set_read_timeout(2, 0);
        s.set_keep_alive_timeout(2);
        s.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); });
        server_.start();
    }
    ~EpisodeServer() {
        {
            std::lock_guard lock(m_);
            stopping_ = true;
            cv_.notify_all();
        }
        server_.stop();
    }

    std::string url(const std::string& path) const { return server_.url(path); }

    void put(const std::string& path, ServedFile f) {
        std::lock_guard lock(m_);
        files_[path] = std::move(f);
    }
    void put(const std::string& path, std::string body) { put(path, ServedFile{std::move(body)}); }
    std::string body(const std::string& path) {
        std::lock_guard lock(m_);
        return files_.at(path).body;
    }

    // Segments "<dir>/seg<i>.ts" of `size` bytes each and a media playlist "<dir>/index.m3u8"
    // listing them relatively. Returns the segment bodies.
    std::vector<std::string> putEpisode(const std::string& dir, int count, size_t size, unsigned seed = 1,
                                        const std::string& lineEnd = "\n") {
        std::vector<std::string> bodies;
        std::string list =
            "#EXTM3U" + lineEnd + "#EXT-X-TARGETDURATION:4" + lineEnd + "#EXT-X-PLAYLIST-TYPE:VOD" + lineEnd;
        for (int i = 0; i < count; ++i) {
            bodies.push_back(randomBytes(size, seed * 1000 + i));
            put(dir + "/seg" + std::to_string(i) + ".ts", bodies.back());
            list += "#EXTINF:4.000," + lineEnd + "seg" + std::to_string(i) + ".ts" + lineEnd;
        }
        list += "#EXT-X-ENDLIST" + lineEnd;
        put(dir + "/index.m3u8", list);
        return bodies;
    }

    static std::string randomBytes(size_t n, unsigned seed) {
        std::mt19937 gen(seed);
        std::string s(n, '\0');
        for (auto& c : s)
            c = static_cast<char>(gen() & 0xff);
        return s;
    }

    std::vector<SeenRequest> seen() {
        std::lock_guard lock(m_);
        return seen_;
    }
    int count(const std::string& path) {
        std::lock_guard lock(m_);
        int n = 0;
        for (const auto& r : seen_)
            n += r.path == path;
        return n;
    }
    // Lets the answers held so far go; later requests for held files wait again.
    void release() {
        std::lock_guard lock(m_);
        ++generation_;
        cv_.notify_all();
    }

  private:
    void answer(const httplib::Request& req, httplib::Response& res) {
        ServedFile f;
        {
            std::unique_lock lock(m_);
            SeenRequest r{req.path, {}};
            for (const auto& [k, v] : req.headers) {
                std::string lower = k;
                for (auto& c : lower)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                r.headers[lower] = v;
            }
            seen_.push_back(std::move(r));
            auto it = files_.find(req.path);
            if (it == files_.end()) {
                res.status = 404;
                res.set_content("not found", "text/plain");
                return;
            }
            f = it->second;
            if (f.holdUntilReleased) {
                const int generation = generation_;
                cv_.wait(lock, [&] { return generation_ != generation || stopping_; });
            }
        }
        if (f.delayMs) std::this_thread::sleep_for(std::chrono::milliseconds(f.delayMs));
        // The server library would cut the body to the asked range on its own.
        if (!f.honourRanges || f.status != 200) const_cast<httplib::Request&>(req).ranges.clear();
        if (!f.location.empty()) {
            res.set_redirect(f.location);
            if (!f.body.empty()) res.set_content(f.body, "text/html"); // a page saying where it went
            return;
        }
        if (f.dropHalfway) {
            res.set_content_provider(f.body.size(), f.type,
                                     [body = f.body](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset > 0) return false; // closes the connection
                                         sink.write(body.data(), body.size() / 2);
                                         return true;
                                     });
            return;
        }
        if (f.endless) {
            res.set_chunked_content_provider(f.type, [this, body = f.body](size_t, httplib::DataSink& sink) {
                {
                    std::lock_guard lock(m_);
                    if (stopping_) return false;
                }
                return sink.write(body.data(), body.size());
            });
            return;
        }
        if (f.chunkDelayMs > 0) {
            // Ranges are cut by the server library, which hands over the range's offsets.
            res.set_content_provider(f.body.size(), f.type,
                                     [this, f](size_t offset, size_t length, httplib::DataSink& sink) {
                                         std::this_thread::sleep_for(std::chrono::milliseconds(f.chunkDelayMs));
                                         {
                                             std::lock_guard lock(m_);
                                             if (stopping_) return false;
                                         }
                                         return sink.write(f.body.data() + offset, std::min(length, f.chunkBytes));
                                     });
        } else {
            res.set_content(f.body, f.type.c_str());
        }
        if (f.status != 200 || !f.honourRanges) res.status = f.status;
    }

    support::LocalServer server_;
    std::mutex m_;
    std::condition_variable cv_;
    int generation_ = 0;
    bool stopping_ = false;
    std::map<std::string, ServedFile> files_;
    std::vector<SeenRequest> seen_;
};
