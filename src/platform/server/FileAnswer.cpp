/*
 * Plans the answer to one request without touching a socket: planAnswer parses the header and
 * checks its host, decides keep-alive and whether a body goes out, then planFile opens the named
 * file below the root and picks the status from the method, the open's outcome and any Range
 * header. planRanges then turns the ranges into one file span, a multipart body of text and file
 * pieces, or the whole file. The body is a list of pieces whose summed lengths become
 * Content-Length in headText, and the descriptor lives in the OpenFile, closed when the answer is
 * dropped.
 */
#include "platform/server/FileAnswer.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/foundation/Format.h"
#include "platform/server/RequestPath.h"

namespace platform::server {

OpenFile::~OpenFile() {
    if (fd >= 0) ::close(fd);
}

// Counts text pieces and file spans alike, so a HEAD answer still states the length a GET would
// carry.
uint64_t PlannedAnswer::bodyLength() const {
    uint64_t total = 0;
    for (const BodyPiece& p : body)
        total += p.length;
    return total;
}

namespace {

const char* reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 206:
        return "Partial Content";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 416:
        return "Range Not Satisfiable";
    case 503:
        return "Service Unavailable";
    default:
        return "Error";
    }
}

// The last byte is inclusive: first 0, last 99 of a 1000-byte file gives "bytes 0-99/1000".
std::string rangeText(const ByteRange& r, uint64_t size) {
    return format("bytes %llu-%llu/%llu", static_cast<unsigned long long>(r.first),
                  static_cast<unsigned long long>(r.last), static_cast<unsigned long long>(size));
}

// A boundary no file can be made to hold on purpose: 128 random bits.
std::string randomBoundary() {
    unsigned char bytes[16];
    // A short or failing non-blocking read falls back to std::random_device for all sixteen bytes.
    if (getrandom(bytes, sizeof(bytes), GRND_NONBLOCK) != static_cast<ssize_t>(sizeof(bytes))) {
        std::random_device device;
        for (unsigned char& b : bytes)
            b = static_cast<unsigned char>(device());
    }
    // Each byte becomes two lowercase hex digits, so the boundary is the prefix plus 32
    // characters.
    static const char hex[] = "0123456789abcdef";
    std::string out = "tavex-";
    for (unsigned char b : bytes) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

void planRanges(PlannedAnswer& a, const RangeRequest& ranges, const std::string& type) {
    const uint64_t size = a.file->size;
    a.status = 206;
    // One range needs no multipart: Content-Range goes in the head and the body is a single file
    // span.
    if (ranges.ranges.size() == 1) {
        const ByteRange& r = ranges.ranges.front();
        a.fields.push_back({"Content-Type", type});
        a.fields.push_back({"Content-Range", rangeText(r, size)});
        a.body.push_back({{}, r.first, r.length()});
        return;
    }
    const std::string boundary = randomBoundary();
    std::vector<BodyPiece> body;
    for (const ByteRange& r : ranges.ranges) {
        std::string head = "--" + boundary + "\r\nContent-Type: " + type +
                           "\r\nContent-Range: " + rangeText(r, size) + "\r\n\r\n";
        // Taken before the move, since the moved-from string's size is not to be relied on.
        const uint64_t headLength = head.size();
        body.push_back({std::move(head), 0, headLength});
        body.push_back({{}, r.first, r.length()});
        // Ends the part's data so that the next boundary starts on its own line.
        body.push_back({"\r\n", 0, 2});
    }
    std::string tail = "--" + boundary + "--\r\n";
    const uint64_t tailLength = tail.size();
    body.push_back({std::move(tail), 0, tailLength});
    a.body = std::move(body);
    // Parts that together say more than the file itself: the file is cheaper, and is what comes.
    if (a.bodyLength() >= size) {
        a.status = 200;
        a.body = {{{}, 0, size}};
        a.fields.push_back({"Content-Type", type});
        return;
    }
    // The same boundary as in the parts, or the client cannot split them.
    a.fields.push_back({"Content-Type", "multipart/byteranges; boundary=" + boundary});
}

void planFile(PlannedAnswer& a, const DocumentRoot& root, const RequestHead& req) {
    if (req.method != "GET" && req.method != "HEAD") {
        a.status = 405;
        a.fields.push_back({"Allow", "GET, HEAD"});
        return;
    }
    a.file = std::make_unique<OpenFile>();
    a.file->fd = root.openFile(req.path);
    if (a.file->fd < 0 && errno != ENOENT) {
        // Out of descriptors: the file is there, the client may ask again, on a new connection.
        a.status = 503;
        a.keepAlive = false;
        a.file.reset();
        return;
    }
    struct stat st {};
    // A missing file, or one fstat cannot describe, gets 404; resetting the file closes its
    // descriptor.
    if (a.file->fd < 0 || fstat(a.file->fd, &st) != 0) {
        a.status = 404;
        a.file.reset();
        return;
    }
    // Kept on the OpenFile too, where planRanges reads it.
    const uint64_t size = a.file->size = static_cast<uint64_t>(st.st_size);
    // By the name asked for: a link inside the root serves its file under the link's name.
    const std::string type = contentTypeForPath(req.path);
    a.fields.push_back({"Accept-Ranges", "bytes"});
    const std::string* header = req.field("Range");
    // Without a Range header a default-built RangeRequest is used, and its kind picks the case
    // below.
    const RangeRequest ranges = header ? parseRangeHeader(*header, size) : RangeRequest{};
    switch (ranges.kind) {
    case RangeRequest::Kind::Unsatisfiable:
        a.status = 416;
        a.fields.push_back({"Content-Range", format("bytes */%llu", static_cast<unsigned long long>(size))});
        // A 416 has no body, so the file is closed at once.
        a.file.reset();
        return;
    case RangeRequest::Kind::Whole:
        a.fields.push_back({"Content-Type", type});
        a.body.push_back({{}, 0, size});
        return;
    case RangeRequest::Kind::Partial:
        planRanges(a, ranges, type);
        return;
    }
}

} // namespace

// Content-Length always follows the planned fields, even for HEAD, and the Connection field closes
// the head with the blank line.
std::string PlannedAnswer::headText() const {
    std::string head = format("HTTP/1.1 %d %s\r\n", status, reason(status));
    for (const auto& [name, value] : fields)
        head += name + ": " + value + "\r\n";
    head += "Content-Length: " + std::to_string(bodyLength()) + "\r\n";
    head += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    return head;
}

PlannedAnswer planAnswer(const DocumentRoot& root, uint16_t port, std::string_view header) {
    PlannedAnswer a;
    const auto req = parseRequestHead(header);
    // The answer keeps its default keepAlive of false, so a 400 always ends the connection.
    if (!req || !namesServer(*req, port)) {
        a.status = 400;
        return a;
    }
    // A body is never read here: it would be taken for the next request, so such a connection ends.
    a.keepAlive = req->keepAlive() && !req->hasBody();
    // HEAD is planned in full so that its lengths match a GET; only sending the body is skipped.
    a.sendsBody = req->method != "HEAD";
    planFile(a, root, *req);
    return a;
}

} // namespace platform::server
