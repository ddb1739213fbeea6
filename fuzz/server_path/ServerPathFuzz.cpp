// A request as the local playback server receives it: the input read as a whole request header and
// answered, as the target of a request line, percent-decoded as the server decodes it and resolved
// against a small document root whose links lead in and out, and as a Range header, alone and in a
// request for a file. Nothing outside the root may come back; a request whose end is ambiguous or
// that names another host is refused; every range lies inside the file, in order, each byte once;
// no answer's body is longer than the file it reads.
#include <cctype>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

#include "Expect.h"
#include "platform/server/FileAnswer.h"
#include "platform/server/RequestPath.h"

namespace fs = std::filesystem;
using namespace platform::server;

namespace {

struct Tree {
    std::string base; // the folder holding the root and what lies next to it
    std::string root; // real path of the document root
    std::unique_ptr<DocumentRoot> held;
    Tree() {
        char pattern[] = "/tmp/server-path-fuzz-XXXXXX";
        base = mkdtemp(pattern);
        fs::create_directories(base + "/http/s/v/3");
        std::ofstream(base + "/http/s/v/3/0.ts") << "segment";
        std::ofstream(base + "/http/s/v/3/1.ts") << std::string(100000, 'x');
        std::ofstream(base + "/secret") << "secret";
        fs::create_directory_symlink(base, base + "/http/s/out");
        fs::create_symlink(base + "/secret", base + "/http/s/v/3/escape.ts");
        fs::create_symlink("0.ts", base + "/http/s/v/3/in.ts");
        fs::create_symlink("../../../../http-x", base + "/http/s/v/3/up");
        fs::create_directories(base + "/http-x");
        std::ofstream(base + "/http-x/n.ts") << "neighbour";
        char real[PATH_MAX];
        root = realpath((base + "/http").c_str(), real);
        held = DocumentRoot::open(root);
    }
    ~Tree() {
        std::error_code ignored;
        fs::remove_all(base, ignored);
    }
};

constexpr uint16_t kPort = 12345;

std::string lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trimmed(const std::string& s) {
    const size_t first = s.find_first_not_of(" \t");
    return first == std::string::npos ? std::string()
                                      : s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// What is taken from a header, checked against the same rules written another way.
void checkHead(const RequestHead& head) {
    FUZZ_EXPECT(!head.method.empty() && head.method.find_first_of(" \r\n") == std::string::npos);
    size_t lengths = 0, hosts = 0;
    bool close = false, keep = false;
    for (const auto& [name, value] : head.fields) {
        FUZZ_EXPECT(!name.empty() && name.find_first_of(" :\r\n") == std::string::npos &&
                    value.find("\r\n") == std::string::npos);
        const std::string n = lower(name);
        FUZZ_EXPECT(n != "transfer-encoding");
        if (n == "content-length") {
            ++lengths;
            FUZZ_EXPECT(!value.empty() && value.find_first_not_of("0123456789") == std::string::npos);
        }
        hosts += n == "host";
        if (n == "connection") {
            std::string rest = lower(value) + ",";
            for (size_t at = 0, comma; (comma = rest.find(',', at)) != std::string::npos; at = comma + 1) {
                const std::string token = trimmed(rest.substr(at, comma - at));
                close = close || token == "close";
                keep = keep || token == "keep-alive";
            }
        }
    }
    FUZZ_EXPECT(lengths <= 1);
    FUZZ_EXPECT(head.keepAlive() == (!close && (!head.http10 || keep)));
    if (namesServer(head, kPort)) FUZZ_EXPECT(hosts == 1 && *head.field("Host") == "127.0.0.1:12345");
}

void checkRanges(const RangeRequest& r, uint64_t fileSize) {
    FUZZ_EXPECT(r.ranges.size() <= kMaxRanges);
    FUZZ_EXPECT((r.kind == RangeRequest::Kind::Partial) == !r.ranges.empty());
    uint64_t total = 0;
    for (size_t i = 0; i < r.ranges.size(); ++i) {
        const ByteRange& b = r.ranges[i];
        FUZZ_EXPECT(b.first <= b.last && b.last < fileSize);
        if (i > 0) FUZZ_EXPECT(r.ranges[i - 1].last + 1 < b.first); // in order, apart, each byte once
        total += b.length();
    }
    FUZZ_EXPECT(total <= fileSize);
}

// The answer to a whole header: refused unless well formed and addressed to this server, and never
// more body than its file.
void checkAnswer(const DocumentRoot& root, const std::string& header) {
    const PlannedAnswer a = planAnswer(root, kPort, header);
    const auto head = parseRequestHead(header);
    if (!head || !namesServer(*head, kPort)) {
        FUZZ_EXPECT(a.status == 400 && !a.keepAlive && a.body.empty());
        return;
    }
    FUZZ_EXPECT(a.status != 400);
    if (a.status != 200 && a.status != 206) {
        FUZZ_EXPECT(a.body.empty());
        return;
    }
    FUZZ_EXPECT(a.file && a.file->fd >= 0);
    FUZZ_EXPECT(a.bodyLength() <= a.file->size);
    for (const BodyPiece& p : a.body)
        if (p.text.empty()) FUZZ_EXPECT(p.fileOffset + p.length <= a.file->size);
    if (head->hasBody()) FUZZ_EXPECT(!a.keepAlive);
    FUZZ_EXPECT(a.headText().find("\r\n\r\n") == a.headText().size() - 4);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Tree tree;
    const std::string input(reinterpret_cast<const char*>(data), size);

    if (auto head = parseRequestHead(input)) checkHead(*head);
    checkAnswer(*tree.held, input);
    const auto request = parseRequestHead("GET " + input + " HTTP/1.1\r\nHost: x\r\n\r\n");
    const std::string decoded = request ? request->path : std::string();
    if (auto parts = requestPathComponents(decoded)) {
        for (const auto& p : *parts)
            FUZZ_EXPECT(p != ".." && p != "." && !p.empty() && p.find('/') == std::string::npos &&
                        p.find('\0') == std::string::npos);
    }
    if (const int fd = tree.held->openFile(decoded); fd >= 0) {
        // What was opened is a regular file below the root, however the path led there.
        const std::string real = fs::read_symlink("/proc/self/fd/" + std::to_string(fd));
        FUZZ_EXPECT(real.compare(0, tree.root.size() + 1, tree.root + "/") == 0);
        FUZZ_EXPECT(fs::is_regular_file(real));
        close(fd);
    }

    for (uint64_t fileSize : {uint64_t{0}, uint64_t{1}, uint64_t{1000}, UINT64_MAX / 2})
        checkRanges(parseRangeHeader(input, fileSize), fileSize);
    // The first line as the Range of a request for a file of 100,000 bytes.
    const std::string range = input.substr(0, input.find_first_of("\r\n"));
    checkAnswer(*tree.held,
                "GET /s/v/3/1.ts HTTP/1.1\r\nHost: 127.0.0.1:12345\r\nRange: " + range + "\r\n\r\n");
    return 0;
}
