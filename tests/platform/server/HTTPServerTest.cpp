// The local playback server against real sockets on 127.0.0.1: files with their types, HEAD, byte
// ranges, what it refuses to serve, its port and its publication.
#include "platform/server/HTTPServer.h"
#include "platform/server/RequestPath.h"
#include "support/SlowReaders.h"
#include "support/TempDir.h"

#include <arpa/inet.h>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <gtest/gtest.h>
#include <httplib.h>
#include <chrono>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <thread>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform::server;
namespace fs = std::filesystem;

namespace {

void writeFile(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Whether something accepts a connection on addr:port.
bool accepts(const char* addr, uint16_t port) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    inet_pton(AF_INET, addr, &sa.sin_addr);
    bool ok = connect(s, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) == 0;
    close(s);
    return ok;
}

// The Host field the server answers.
std::string hostField(uint16_t port) {
    return "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
}

// One raw request, so that the path reaches the server exactly as written; the status code.
int rawStatus(uint16_t port, const std::string& target) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
    if (connect(s, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0) return -1;
    const std::string req = "GET " + target + " HTTP/1.1\r\n" + hostField(port) + "Connection: close\r\n\r\n";
    (void)!write(s, req.data(), req.size());
    char buf[64] = {};
    ssize_t n = read(s, buf, sizeof(buf) - 1);
    close(s);
    if (n < 12) return -1;
    return std::atoi(buf + 9);
}

// A connected client socket, or -1.
int connectTo(uint16_t port) {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
    if (connect(s, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) == 0) return s;
    close(s);
    return -1;
}

// What the server sends on `s` until it closes the connection or `seconds` pass.
std::string readUntilClosed(int s, double seconds) {
    std::string got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{s, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        char buf[4096];
        const ssize_t n = read(s, buf, sizeof(buf));
        if (n <= 0) return got;
        got.append(buf, static_cast<size_t>(n));
    }
    return got + "<still open>";
}

class HTTPServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root = dir.file("Documents/http");
        segment = std::string(1000, '\0');
        for (size_t i = 0; i < segment.size(); ++i)
            segment[i] = static_cast<char>(i * 7);
        writeFile(root + "/s/v/3/playlist.m3u8", "#EXTM3U\n#EXTINF:10,\n0.ts\n");
        writeFile(root + "/s/v/3/0.ts", segment);
        writeFile(root + "/s/v/4/movie.mp4", "mp4 bytes");
        writeFile(root + "/s/v/4/empty.ts", "");
        writeFile(dir.file("outside.txt"), "secret");
        server.setDocumentRoot(root);
        server.setPort(0);
    }
    void startServer() {
        ServerError error;
        ASSERT_TRUE(server.start(&error)) << error.description;
        client = std::make_unique<httplib::Client>("127.0.0.1", server.listeningPort());
    }
    support::TempDir dir;
    std::string root, segment;
    HTTPServer server;
    std::unique_ptr<httplib::Client> client;
};

} // namespace

TEST_F(HTTPServerTest, ServesFilesWithTheirTypesAndHead) {
    startServer();
    const struct {
        const char* path;
        const char* type;
        std::string body;
    } cases[] = {
        {"/s/v/3/playlist.m3u8", "application/vnd.apple.mpegurl", "#EXTM3U\n#EXTINF:10,\n0.ts\n"},
        {"/s/v/3/0.ts", "video/mp2t", segment},
        {"/s/v/4/movie.mp4", "video/mp4", "mp4 bytes"},
        {"/s//v/./4/movie.mp4", "video/mp4", "mp4 bytes"},
        {"/s/v/4/empty.ts", "video/mp2t", ""}, // says its length, so a kept-alive client is not left waiting
    };
    for (const auto& c : cases) {
        auto res = client->Get(c.path);
        ASSERT_TRUE(res) << c.path;
        EXPECT_EQ(res->status, 200) << c.path;
        EXPECT_EQ(res->get_header_value("Content-Type"), c.type) << c.path;
        EXPECT_EQ(res->body, c.body) << c.path;
        auto head = client->Head(c.path);
        ASSERT_TRUE(head) << c.path;
        EXPECT_EQ(head->status, 200);
        EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(c.body.size()));
        EXPECT_EQ(head->get_header_value("Accept-Ranges"), "bytes");
        EXPECT_TRUE(head->body.empty());
    }
    EXPECT_EQ(client->Get("/s/v/3/missing.ts")->status, 404);
    EXPECT_EQ(client->Get("/s/v/3")->status, 404); // a folder is not listed
    EXPECT_EQ(client->Post("/s/v/3/0.ts", "x", "text/plain")->status, 405);
}

TEST_F(HTTPServerTest, AnswersByteRanges) {
    startServer();
    const struct {
        const char* range;
        int status;
        const char* contentRange;
        size_t first, length;
    } cases[] = {
        {"bytes=0-9", 206, "bytes 0-9/1000", 0, 10},
        {"bytes=990-", 206, "bytes 990-999/1000", 990, 10},
        {"bytes=-5", 206, "bytes 995-999/1000", 995, 5},
        {"bytes=-5000", 206, "bytes 0-999/1000", 0, 1000},
        {"bytes=500-100000", 206, "bytes 500-999/1000", 500, 500},
        {"bytes=1000-", 416, "bytes */1000", 0, 0},
        {"bytes=5000-6000", 416, "bytes */1000", 0, 0},
        // What the server reads itself, where a stricter reader would refuse the request.
        {"bytes=0-99999999999999999999", 206, "bytes 0-999/1000", 0, 1000},
        {"bytes=5-1", 200, "", 0, 1000},
        {"bytes=abc", 200, "", 0, 1000},
    };
    for (const auto& c : cases) {
        auto res = client->Get("/s/v/3/0.ts", {{"Range", c.range}});
        ASSERT_TRUE(res) << c.range;
        EXPECT_EQ(res->status, c.status) << c.range;
        EXPECT_EQ(res->get_header_value("Content-Range"), c.contentRange) << c.range;
        if (c.status != 416) {
            EXPECT_EQ(res->body, segment.substr(c.first, c.length)) << c.range;
        }
    }

    // Several ranges: one multipart body, each part with its own range of the whole length; a range
    // beyond the end is left out.
    auto res = client->Get("/s/v/3/0.ts", {{"Range", "bytes=0-1, 10-12,5000-6000"}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 206);
    const std::string type = res->get_header_value("Content-Type");
    ASSERT_EQ(type.rfind("multipart/byteranges; boundary=", 0), 0u) << type;
    const std::string boundary = type.substr(type.find('=') + 1);
    const std::string expected = "--" + boundary + "\r\nContent-Type: video/mp2t\r\nContent-Range: bytes 0-1/1000\r\n\r\n" +
                                 segment.substr(0, 2) + "\r\n--" + boundary +
                                 "\r\nContent-Type: video/mp2t\r\nContent-Range: bytes 10-12/1000\r\n\r\n" +
                                 segment.substr(10, 3) + "\r\n--" + boundary + "--\r\n";
    EXPECT_EQ(res->body, expected);
    EXPECT_EQ(res->get_header_value("Content-Length"), std::to_string(expected.size()));

    // A start led by thousands of zeros, and a header of 2,000 ranges (the whole file), answered at
    // once on a client that waits no longer than a second.
    httplib::Client quick("127.0.0.1", server.listeningPort());
    quick.set_read_timeout(1, 0);
    auto zeros = quick.Get("/s/v/3/0.ts", {{"Range", "bytes=" + std::string(3000, '0') + "10-19"}});
    ASSERT_TRUE(zeros);
    EXPECT_EQ(zeros->status, 206);
    EXPECT_EQ(zeros->body, segment.substr(10, 10));
    std::string many = "bytes=0-0";
    for (int i = 1; i < 2000; ++i)
        many += "," + std::to_string(i) + "-" + std::to_string(i);
    auto all = quick.Get("/s/v/3/0.ts", {{"Range", many}});
    ASSERT_TRUE(all) << httplib::to_string(all.error());
    EXPECT_EQ(all->status, 200);
    EXPECT_EQ(all->body, segment);
}

TEST(RangeHeader, ParsesWhatClientsSendAndBoundsTheRest) {
    using K = RangeRequest::Kind;
    const struct {
        const char* header;
        uint64_t size;
        K kind;
        std::vector<ByteRange> ranges;
    } cases[] = {
        {"bytes=0-", 10, K::Partial, {{0, 9}}},
        {"Bytes = 2-3 , 5-5", 10, K::Partial, {{2, 3}, {5, 5}}},
        {"bytes=-0", 10, K::Unsatisfiable, {}},
        {"bytes=0-0", 0, K::Unsatisfiable, {}},
        {"bytes=-3", 0, K::Unsatisfiable, {}},
        {"bytes=5-2", 10, K::Whole, {}},
        {"bytes=a-2", 10, K::Whole, {}},
        {"bytes=1-2-3", 10, K::Whole, {}},
        {"bytes=99999999999999999999-", 10, K::Unsatisfiable, {}}, // past every end
        {"bytes=0-99999999999999999999", 10, K::Partial, {{0, 9}}},
        {"bytes=0-18446744073709551616", 10, K::Partial, {{0, 9}}}, // one past the largest value
        {"bytes=-99999999999999999999", 10, K::Partial, {{0, 9}}},
        {"bytes", 10, K::Whole, {}},
        {"bytes=", 10, K::Whole, {}},
        // In file order, each byte once: overlapping and adjacent ranges are one.
        {"bytes=5-9,0-1", 10, K::Partial, {{0, 1}, {5, 9}}},
        {"bytes=0-2,1-5,6-6,8-", 10, K::Partial, {{0, 6}, {8, 9}}},
        {"bytes=-3,0-,4-4", 10, K::Partial, {{0, 9}}},
    };
    for (const auto& c : cases) {
        auto r = parseRangeHeader(c.header, c.size);
        EXPECT_EQ(r.kind, c.kind) << c.header;
        EXPECT_EQ(r.ranges, c.ranges) << c.header;
    }
    std::string many = "bytes=0-0";
    for (size_t i = 1; i < kMaxRanges; ++i)
        many += ",0-0";
    EXPECT_EQ(parseRangeHeader(many, 10).ranges, (std::vector<ByteRange>{{0, 0}}));
    EXPECT_EQ(parseRangeHeader(many + ",0-0", 10).kind, K::Whole); // one too many: the whole file
    // A number is its value, however many zeros lead it.
    const std::string zeros(5000, '0');
    EXPECT_EQ(parseRangeHeader("bytes=" + zeros + "5-" + zeros + "7", 10).ranges, (std::vector<ByteRange>{{5, 7}}));
}

TEST_F(HTTPServerTest, SlowAndIdleClientsDoNotHoldThePlayerUp) {
    startServer();
    const uint16_t port = server.listeningPort();
    // Twenty connections that ask nothing, and eight that send a header line every 0.3 s and never
    // end their header: as many as the server has answering threads.
    std::vector<int> idle;
    for (int i = 0; i < 20; ++i)
        idle.push_back(connectTo(port));
    std::vector<std::thread> slow;
    for (int i = 0; i < 8; ++i)
        slow.emplace_back([port] {
            const int s = connectTo(port);
            const std::string start = "GET /s/v/3/0.ts HTTP/1.1\r\n";
            (void)!write(s, start.data(), start.size());
            for (int line = 0; line < 10; ++line) {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                const std::string header = "X-Line-" + std::to_string(line) + ": slow\r\n";
                if (write(s, header.data(), header.size()) <= 0) break;
            }
            close(s);
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(400));

    // The player asks beside them, on a client that waits a second at most, twice on one connection.
    httplib::Client player("127.0.0.1", port);
    player.set_connection_timeout(1, 0);
    player.set_read_timeout(1, 0);
    player.set_keep_alive(true);
    for (int i = 0; i < 2; ++i) {
        auto res = player.Get("/s/v/3/playlist.m3u8");
        ASSERT_TRUE(res) << httplib::to_string(res.error());
        EXPECT_EQ(res->status, 200);
    }
    for (auto& t : slow)
        t.join();
    for (int s : idle)
        close(s);
}

TEST_F(HTTPServerTest, SlowReadersThatPipelineDoNotHoldThePlayerUp) {
    const std::string big(1 << 20, 's');
    writeFile(root + "/s/v/3/big.ts", big);
    startServer();
    const uint16_t port = server.listeningPort();
    // Eight connections, as many as the server has answering threads, each asking for a segment
    // forty times in one write and reading 1 KiB every 0.2 s.
    support::SlowReaders readers(port, "/s/v/3/big.ts");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    // The player asks beside them on a fresh connection and is answered at once; the bound leaves
    // room for a machine under load.
    httplib::Client player("127.0.0.1", port);
    player.set_read_timeout(10, 0);
    const auto asked = std::chrono::steady_clock::now();
    auto res = player.Get("/s/v/3/playlist.m3u8");
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 200);
    EXPECT_LT(took, 2.5);

    readers.stop();
    // Once they have left, everything is answered, the segment whole.
    auto segment = player.Get("/s/v/3/big.ts");
    ASSERT_TRUE(segment) << httplib::to_string(segment.error());
    EXPECT_EQ(segment->status, 200);
    EXPECT_TRUE(segment->body == big);
}

namespace {

// The processor time `pid` has used, in seconds.
double processorSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) user = std::stoull(field);
        if (i == 15) system = std::stoull(field);
    }
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

} // namespace

TEST_F(HTTPServerTest, RunningOutOfDescriptorsNeitherSpinsNorStopsServing) {
    writeFile(root + "/s/v/3/big.ts", std::string(1 << 20, 's'));
    // The server runs in a child whose file limit is lowered once it listens, so that accepting
    // fails for want of descriptors while the test's own limit stays as it was.
    int ready[2], quit[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(quit), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        close(quit[1]);
        HTTPServer inChild;
        inChild.setDocumentRoot(root);
        inChild.setPort(0);
        if (!inChild.start()) _exit(1);
        {
            // One answer while descriptors are to spare: the undefined-behaviour checker looks up
            // a reply's type once, with a pipe of its own, which a full table would refuse.
            httplib::Client self("127.0.0.1", inChild.listeningPort());
            if (!self.Get("/s/v/3/big.ts")) _exit(3);
        }
        size_t open = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd"))
            ++open;
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = open + 24;
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(2);
        const uint16_t port = inChild.listeningPort();
        (void)!write(ready[1], &port, sizeof(port));
        char end;
        (void)!read(quit[0], &end, 1); // until the test closes its end
        inChild.stop();
        _exit(0);
    }
    close(ready[1]);
    close(quit[0]);
    uint16_t port = 0;
    ASSERT_EQ(read(ready[0], &port, sizeof(port)), static_cast<ssize_t>(sizeof(port)));
    close(ready[0]);

    // A hundred clients, four times what the server may still open, each asking for a segment and
    // never reading.
    std::vector<int> clients;
    for (int i = 0; i < 100; ++i) {
        const int s = connectTo(port);
        ASSERT_GE(s, 0);
        const std::string get = "GET /s/v/3/big.ts HTTP/1.1\r\n" + hostField(port) + "\r\n";
        (void)!send(s, get.data(), get.size(), MSG_NOSIGNAL);
        clients.push_back(s);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double before = processorSeconds(child);
    const auto begun = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double used = processorSeconds(child) - before;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    EXPECT_LT(used, 0.3 * wall) << "seconds of processor time in " << wall << " s";

    for (int s : clients)
        close(s);
    httplib::Client player("127.0.0.1", port);
    player.set_read_timeout(10, 0);
    auto res = player.Get("/s/v/3/playlist.m3u8");
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 200);

    close(quit[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(HTTPServerTest, AnAmbiguousEndOfRequestIsRefusedAndEndsTheConnection) {
    startServer();
    const uint16_t port = server.listeningPort();
    // Each request is followed, in the same write, by one that a server reading the wrong length
    // would take for the next request and answer.
    const struct {
        const char* fields;
        const char* status;
    } cases[] = {
        {"Content-Length: 0\r\nContent-Length: 49\r\n", "400"},
        {"Content-Length: 0\r\nContent-Length: 0\r\n", "400"},
        {"Content-Length: 0, 49\r\n", "400"},
        {"Transfer-Encoding: chunked\r\n", "400"},
        {"Transfer-Encoding: identity\r\nContent-Length: 0\r\n", "400"},
        {"Connection: keep-alive, close\r\n", "200"}, // answered, then closed
    };
    for (const auto& c : cases) {
        const int s = connectTo(port);
        const std::string request = "GET /s/v/4/movie.mp4 HTTP/1.1\r\n" + hostField(port) + c.fields + "\r\n" +
                                    "GET /s/v/3/0.ts HTTP/1.1\r\n" + hostField(port) + "\r\n";
        ASSERT_GT(write(s, request.data(), request.size()), 0);
        const std::string answer = readUntilClosed(s, 3);
        close(s);
        EXPECT_EQ(answer.rfind(std::string("HTTP/1.1 ") + c.status, 0), 0u) << c.fields << answer;
        EXPECT_EQ(answer.find("HTTP/1.1", 1), std::string::npos) << c.fields << answer; // one answer only
        EXPECT_EQ(answer.find("<still open>"), std::string::npos) << c.fields;
    }
}

TEST_F(HTTPServerTest, ManyRangesWriteNoByteTwice) {
    std::string file(64 * 1024, '\0');
    for (size_t i = 0; i < file.size(); ++i)
        file[i] = static_cast<char>(i * 13);
    writeFile(root + "/s/v/3/1.ts", file);
    startServer();
    std::string same = "bytes=0-";
    for (size_t i = 1; i < kMaxRanges; ++i)
        same += ",0-";
    const struct {
        std::string range;
        int status;
        const char* contentRange;
        size_t length; // of the file's start, the whole body
    } cases[] = {
        {same, 206, "bytes 0-65535/65536", file.size()},           // the file once, not 32 times
        {"bytes=100-199,0-99", 206, "bytes 0-199/65536", 200},     // adjacent: one range
        {"bytes=0-32000,32002-65535", 200, "", file.size()},       // parts saying more than the file
    };
    for (const auto& c : cases) {
        auto res = client->Get("/s/v/3/1.ts", {{"Range", c.range}});
        ASSERT_TRUE(res) << c.range;
        EXPECT_EQ(res->status, c.status) << c.range;
        EXPECT_EQ(res->get_header_value("Content-Range"), c.contentRange) << c.range;
        EXPECT_TRUE(res->body == file.substr(0, c.length)) << c.range << ": " << res->body.size() << " bytes";
    }
    // A multipart boundary is drawn anew for each answer.
    auto first = client->Get("/s/v/3/1.ts", {{"Range", "bytes=0-1,10-12"}});
    auto second = client->Get("/s/v/3/1.ts", {{"Range", "bytes=0-1,10-12"}});
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->status, 206);
    EXPECT_NE(first->get_header_value("Content-Type"), second->get_header_value("Content-Type"));
}

TEST_F(HTTPServerTest, AnswersOnlyRequestsNamingItsAddressAndPort) {
    startServer();
    const uint16_t port = server.listeningPort();
    const std::string p = std::to_string(port);
    // A page that reaches the port through a name rebound to 127.0.0.1 sends its own name.
    const struct {
        std::string version, fields;
        const char* status;
    } cases[] = {
        {"HTTP/1.1", "Host: 127.0.0.1:" + p + "\r\n", "200"},
        {"HTTP/1.0", "Host: 127.0.0.1:" + p + "\r\n", "200"},
        {"HTTP/1.1", "Host: rebound.example:" + p + "\r\n", "400"},
        {"HTTP/1.1", "Host: localhost:" + p + "\r\n", "400"},
        {"HTTP/1.1", "Host: 127.0.0.1\r\n", "400"},
        {"HTTP/1.1", "Host: 127.0.0.1:" + std::to_string(port + 1) + "\r\n", "400"},
        {"HTTP/1.1", "Host: 127.0.0.1:" + p + "\r\nHost: rebound.example\r\n", "400"},
        {"HTTP/1.1", "", "400"},
        {"HTTP/1.0", "", "400"},
    };
    for (const auto& c : cases) {
        const int s = connectTo(port);
        const std::string request = "GET /s/v/4/movie.mp4 " + c.version + "\r\n" + c.fields + "\r\n";
        ASSERT_GT(write(s, request.data(), request.size()), 0);
        const std::string answer = readUntilClosed(s, 0.5);
        close(s);
        EXPECT_EQ(answer.rfind(std::string("HTTP/1.1 ") + c.status, 0), 0u) << c.version << " " << c.fields << answer;
        if (std::string(c.status) == "400") {
            EXPECT_EQ(answer.find("mp4 bytes"), std::string::npos) << c.fields;
            EXPECT_EQ(answer.find("<still open>"), std::string::npos) << c.fields;
        }
    }
}

TEST_F(HTTPServerTest, AHeaderHasADeadlineForTheWhole) {
    server.setHeaderDeadline(std::chrono::milliseconds(500));
    startServer();
    const uint16_t port = server.listeningPort();

    // A client that keeps sending header lines, each in good time, is cut off at the deadline.
    const int slow = connectTo(port);
    const auto begun = std::chrono::steady_clock::now();
    std::string answer;
    const std::string start = "GET /s/v/3/0.ts HTTP/1.1\r\n";
    ASSERT_GT(write(slow, start.data(), start.size()), 0);
    for (int line = 0; line < 40 && answer.empty(); ++line) {
        const std::string header = "X-Line: " + std::to_string(line) + "\r\n";
        if (send(slow, header.data(), header.size(), MSG_NOSIGNAL) <= 0) break;
        answer = readUntilClosed(slow, 0.1);
        if (answer == "<still open>") answer.clear();
    }
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    close(slow);
    EXPECT_EQ(answer.rfind("HTTP/1.1 408", 0), 0u) << answer;
    EXPECT_LT(took, 3.0); // forty lines would take four seconds

    // One that asks nothing is closed without a word.
    const int idle = connectTo(port);
    EXPECT_EQ(readUntilClosed(idle, 3), "");
    close(idle);

    // Two requests in one write are both answered, and the connection then waits for a third.
    const int piped = connectTo(port);
    const std::string two = "GET /s/v/4/movie.mp4 HTTP/1.1\r\n" + hostField(port) + "\r\n" +
                            "HEAD /s/v/4/movie.mp4 HTTP/1.1\r\n" + hostField(port) + "\r\n";
    ASSERT_GT(write(piped, two.data(), two.size()), 0);
    const std::string both = readUntilClosed(piped, 0.3);
    close(piped);
    EXPECT_EQ(both.find("HTTP/1.1 200"), 0u) << both;
    EXPECT_NE(both.find("mp4 bytesHTTP/1.1 200"), std::string::npos) << both;
    EXPECT_NE(both.find("<still open>"), std::string::npos) << both;
}

TEST_F(HTTPServerTest, ServesNothingOutsideItsRoot) {
    fs::create_directory_symlink(dir.path(), root + "/s/out");                   // a folder leading out
    fs::create_symlink(dir.file("outside.txt"), root + "/s/v/3/escape.ts");      // a file leading out
    fs::create_symlink(root + "/s/v/3/0.ts", root + "/s/v/3/inside.ts");         // a link that stays in
    writeFile(dir.file("Documents/http-other/x.ts"), "neighbour"); // shares the root's name as a prefix
    fs::create_symlink(dir.file("Documents/http-other/x.ts"), root + "/s/neighbour.ts");
    startServer();
    const uint16_t port = server.listeningPort();
    for (const char* target :
         {"/../outside.txt", "/s/../../outside.txt", "/%2e%2e/outside.txt", "/s/%2E%2E/%2e%2E/outside.txt",
          "/..%2foutside.txt", "/s/out/outside.txt", "/s/v/3/escape.ts", "/s/neighbour.ts",
          "/s/v/3/0.ts%00.m3u8", "/%00", "/", "s/v/3/0.ts"}) {
        const int status = rawStatus(port, target);
        EXPECT_TRUE(status >= 400 && status < 500) << target << " answered " << status;
    }
    EXPECT_EQ(rawStatus(port, "/s/v/3/inside.ts"), 200);
    EXPECT_EQ(rawStatus(port, "/s/v/3/%30.ts"), 200); // percent-encoded "0"
}

TEST_F(HTTPServerTest, ListensOnLoopbackOnlyAndStopClosesThePort) {
    startServer();
    const uint16_t port = server.listeningPort();
    ASSERT_NE(port, 0);
    EXPECT_TRUE(accepts("127.0.0.1", port));
    EXPECT_FALSE(accepts("127.0.0.2", port)); // an any-address listener would take this too

    // A kept-alive connection, and one whose reader stopped reading, end with the stop; the
    // server's threads do not wait for them.
    httplib::Client keep("127.0.0.1", port);
    keep.set_keep_alive(true);
    ASSERT_EQ(keep.Get("/s/v/3/0.ts")->status, 200);
    writeFile(root + "/big.ts", std::string(64 << 20, 'x'));
    int stalled = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
    ASSERT_EQ(connect(stalled, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)), 0);
    const std::string req = "GET /big.ts HTTP/1.1\r\n" + hostField(port) + "\r\n";
    ASSERT_EQ(write(stalled, req.data(), req.size()), static_cast<ssize_t>(req.size()));
    server.stop();
    close(stalled);
    EXPECT_FALSE(server.isRunning());
    EXPECT_FALSE(accepts("127.0.0.1", port));
    server.stop(); // twice is harmless

    // The same server starts again, on the same port when asked for it.
    server.setPort(port);
    startServer();
    EXPECT_EQ(server.listeningPort(), port);
    EXPECT_EQ(client->Get("/s/v/4/movie.mp4")->body, "mp4 bytes");
}

TEST_F(HTTPServerTest, APortHeldElsewhereIsAStartFailure) {
    startServer();
    HTTPServer second;
    second.setDocumentRoot(root);
    second.setPort(server.listeningPort());
    ServerError error;
    EXPECT_FALSE(second.start(&error));
    EXPECT_FALSE(second.isRunning());
    EXPECT_EQ(error.domain, "com.tavex.error");
    EXPECT_NE(error.description.find(std::to_string(server.listeningPort())), std::string::npos) << error.description;
    // The first keeps answering alone.
    EXPECT_EQ(client->Get("/s/v/4/movie.mp4")->status, 200);

    HTTPServer rootless;
    rootless.setDocumentRoot(dir.file("no-such-folder"));
    EXPECT_FALSE(rootless.start(&error));
}

TEST_F(HTTPServerTest, PublicationWithoutADaemonFailsSoftly) {
    // No system bus here: the Avahi client cannot reach a daemon.
    const char* old = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    const std::string saved = old ? old : "";
    setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + dir.file("no-bus")).c_str(), 1);
    server.setType("_http._tcp.");
    server.setDomain("local.");
    startServer();
    EXPECT_EQ(server.publisher().state(), ServicePublisher::State::Unavailable);
    EXPECT_FALSE(server.publisher().failure().empty());
    // Announced only where it listens: the loopback interface, never every interface.
    EXPECT_EQ(server.publisher().interfaceIndex(), static_cast<int>(if_nametoindex("lo")));
    EXPECT_GT(server.publisher().interfaceIndex(), 0);
    EXPECT_EQ(client->Get("/s/v/4/movie.mp4")->status, 200);
    server.stop();
    if (old)
        setenv("DBUS_SYSTEM_BUS_ADDRESS", saved.c_str(), 1);
    else
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}
