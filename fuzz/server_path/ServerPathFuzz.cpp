// A request as the local playback server receives it: the input read as a whole request header,
// and as the target of a request line, percent-decoded as the server decodes it and resolved against
// a small document root whose links lead in and out; its bytes read as a Range header too. Nothing outside the root may come back, and every range must lie
// inside the file.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "Expect.h"
#include "platform/server/RequestPath.h"

namespace fs = std::filesystem;
using namespace platform::server;

namespace {

struct Tree {
    std::string base;    // the folder holding the root and what lies next to it
    std::string root;    // real path of the document root
    Tree() {
        char pattern[] = "/tmp/server-path-fuzz-XXXXXX";
        base = mkdtemp(pattern);
        fs::create_directories(base + "/http/s/v/3");
        std::ofstream(base + "/http/s/v/3/0.ts") << "segment";
        std::ofstream(base + "/secret") << "secret";
        fs::create_directory_symlink(base, base + "/http/s/out");
        fs::create_symlink(base + "/secret", base + "/http/s/v/3/escape.ts");
        fs::create_symlink("0.ts", base + "/http/s/v/3/in.ts");
        fs::create_symlink("../../../../http-x", base + "/http/s/v/3/up");
        fs::create_directories(base + "/http-x");
        std::ofstream(base + "/http-x/n.ts") << "neighbour";
        char real[PATH_MAX];
        root = realpath((base + "/http").c_str(), real);
    }
    ~Tree() {
        std::error_code ignored;
        fs::remove_all(base, ignored);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Tree tree;
    const std::string input(reinterpret_cast<const char*>(data), size);

    if (auto head = parseRequestHead(input)) {
        FUZZ_EXPECT(!head->method.empty() && head->method.find_first_of(" \r\n") == std::string::npos);
        for (const auto& [name, value] : head->fields)
            FUZZ_EXPECT(!name.empty() && name.find_first_of(" :\r\n") == std::string::npos &&
                        value.find("\r\n") == std::string::npos);
    }
    const auto request = parseRequestHead("GET " + input + " HTTP/1.1\r\nHost: x\r\n\r\n");
    const std::string decoded = request ? request->path : std::string();
    if (auto parts = requestPathComponents(decoded)) {
        for (const auto& p : *parts)
            FUZZ_EXPECT(p != ".." && p != "." && !p.empty() && p.find('/') == std::string::npos &&
                        p.find('\0') == std::string::npos);
    }
    if (auto real = resolveRequestPath(tree.root, decoded)) {
        FUZZ_EXPECT(real->compare(0, tree.root.size() + 1, tree.root + "/") == 0);
        FUZZ_EXPECT(fs::is_regular_file(*real));
        char again[PATH_MAX];
        FUZZ_EXPECT(realpath(real->c_str(), again) && *real == again);
    }

    for (uint64_t fileSize : {uint64_t{0}, uint64_t{1}, uint64_t{1000}, UINT64_MAX / 2}) {
        const RangeRequest r = parseRangeHeader(input, fileSize);
        FUZZ_EXPECT(r.ranges.size() <= kMaxRanges);
        FUZZ_EXPECT((r.kind == RangeRequest::Kind::Partial) == !r.ranges.empty());
        for (const ByteRange& b : r.ranges)
            FUZZ_EXPECT(b.first <= b.last && b.last < fileSize);
    }
    return 0;
}
