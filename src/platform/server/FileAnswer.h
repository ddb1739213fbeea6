// What the local playback server says back to one request: the status, the header fields and the
// body's pieces (literal text, or spans of the file asked for), planned from the request's header
// alone, apart from the sockets, so that hostile requests can be fuzzed.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::server {

// A file opened for one answer, closed with it.
struct OpenFile {
    int fd = -1;
    uint64_t size = 0;
    OpenFile() = default;
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile();
};

// One piece of a body: literal text (a multipart header) when `text` is not empty, else `length`
// bytes of the file from `fileOffset`.
struct BodyPiece {
    std::string text;
    uint64_t fileOffset = 0;
    uint64_t length = 0;
};

struct PlannedAnswer {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> fields; // besides Content-Length and Connection
    std::vector<BodyPiece> body;
    std::unique_ptr<OpenFile> file; // what the file pieces read, when the answer has any
    bool sendsBody = true;          // false for HEAD: the length is said, nothing follows
    bool keepAlive = false;         // whether the connection may carry a further request
    uint64_t bodyLength() const;
    // The status line and fields, through the blank line.
    std::string headText() const;
};

class DocumentRoot;

// The answer to the request whose whole header (through its blank line) is `header`, from a
// server listening on 127.0.0.1:`port` and serving the files below `root`. Malformed
// or ambiguous requests and those naming another host get 400 and end their connection; a body
// never holds a byte of the file twice nor, for several ranges, more than the whole file would.
PlannedAnswer planAnswer(const DocumentRoot& root, uint16_t port, std::string_view header);

} // namespace platform::server
