// The local playback server against real sockets on 127.0.0.1: files with their types, HEAD, byte
// ranges, what it refuses to serve, its port and its publication.
#include "platform/server/HTTPServer.h"
#include "platform/server/RequestPath.h"
#include "support/SlowReaders.h"
#include "support/TempDir.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <httplib.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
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

// Waits for `done`, up to a minute: only a broken run takes that long.
bool eventually(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// One whole answer from `s`: its head and the body its Content-Length states, or what came before
// the connection ended; waits up to a minute for it.
std::string readAnswer(int s) {
    std::string got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
        const size_t head = got.find("\r\n\r\n");
        if (head != std::string::npos) {
            const size_t field = got.find("Content-Length: ");
            const size_t length = field < head ? std::stoul(got.substr(field + 16)) : 0;
            if (got.size() >= head + 4 + length) return got;
        }
        pollfd p{s, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[4096];
        const ssize_t n = read(s, buf, sizeof(buf));
        if (n <= 0) return got;
        got.append(buf, static_cast<size_t>(n));
    }
    return got;
}

// Whether the server closes `s` with nothing further sent, waiting up to a minute.
bool closedByServer(int s) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{s, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char c;
        return read(s, &c, 1) <= 0;
    }
    return false;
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
    const std::string expected = "--" + boundary +
                                 "\r\nContent-Type: video/mp2t\r\nContent-Range: bytes 0-1/1000\r\n\r\n" +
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
    EXPECT_EQ(parseRangeHeader("bytes=" + zeros + "5-" + zeros + "7", 10).ranges,
              (std::vector<ByteRange>{{5, 7}}));
}

TEST_F(HTTPServerTest, SlowAndIdleClientsDoNotHoldThePlayerUp) {
    // No header deadline to set them free: only the player's answer ends them.
    server.setHeaderDeadline(std::chrono::minutes(5));
    startServer();
    const uint16_t port = server.listeningPort();
    // Twenty connections that ask nothing, and eight that send a header line every 0.3 s and never
    // end their header, as many as the server has answering threads, until the player is answered.
    std::vector<int> idle;
    for (int i = 0; i < 20; ++i)
        idle.push_back(connectTo(port));
    std::atomic<bool> playerAnswered{false};
    std::atomic<int> slowStarted{0};
    std::vector<std::thread> slow;
    for (int i = 0; i < 8; ++i)
        slow.emplace_back([&] {
            const int s = connectTo(port);
            const std::string start = "GET /s/v/3/0.ts HTTP/1.1\r\n";
            (void)!write(s, start.data(), start.size());
            ++slowStarted;
            for (int line = 0; !playerAnswered && line < 200; ++line) {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                const std::string header = "X-Line-" + std::to_string(line) + ": slow\r\n";
                if (write(s, header.data(), header.size()) <= 0) break;
            }
            close(s);
        });
    const uint64_t before = server.statistics().headerBytesRead;
    ASSERT_TRUE(eventually(
        [&] { return slowStarted == 8 && server.statistics().headerBytesRead >= before + 8 * 26; }));

    // The player asks beside them, twice on one connection.
    httplib::Client player("127.0.0.1", port);
    player.set_read_timeout(60, 0);
    player.set_keep_alive(true);
    for (int i = 0; i < 2; ++i) {
        auto res = player.Get("/s/v/3/playlist.m3u8");
        ASSERT_TRUE(res) << httplib::to_string(res.error());
        EXPECT_EQ(res->status, 200);
    }
    playerAnswered = true;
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
    const uint64_t before = server.statistics().headerBytesRead;
    support::SlowReaders readers(port, "/s/v/3/big.ts");
    ASSERT_EQ(readers.asked(), 8);
    const size_t request = ("GET /s/v/3/big.ts HTTP/1.1\r\n" + hostField(port) + "\r\n").size();
    ASSERT_TRUE(eventually([&] { return server.statistics().headerBytesRead >= before + 8 * request; }));

    // The player asks beside them on a fresh connection and is answered while they still hold
    // theirs (they hold them until stopped).
    httplib::Client player("127.0.0.1", port);
    player.set_read_timeout(60, 0);
    auto res = player.Get("/s/v/3/playlist.m3u8");
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 200);

    readers.stop();
    // Once they have left, everything is answered, the segment whole.
    auto segment = player.Get("/s/v/3/big.ts");
    ASSERT_TRUE(segment) << httplib::to_string(segment.error());
    EXPECT_EQ(segment->status, 200);
    EXPECT_TRUE(segment->body == big);
}

namespace {

// Descriptors the calling process may still open.
size_t freeDescriptors() {
    std::vector<int> taken;
    for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        taken.push_back(fd);
    for (int fd : taken)
        close(fd);
    return taken.size();
}

// Lowers the file limit of the calling process to what it has open now and `spare` more.
bool leaveSpareDescriptors(size_t spare) {
    size_t open = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd"))
        ++open;
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = open + spare;
    return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

// A server in a child process with a low file limit, and so a connection cap of a few, driven by
// the test over pipes: it uses up every descriptor left, gives them back, or says what its front
// has done.
class ServerInChild {
  public:
    explicit ServerInChild(const std::string& root) {
        int toChild[2], fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(toChild[1]);
            close(fromChild[0]);
            serve(root, toChild[0], fromChild[1]);
        }
        close(toChild[0]);
        close(fromChild[1]);
        commands_ = toChild[1];
        replies_ = fromChild[0];
        if (read(replies_, &port_, sizeof(port_)) != static_cast<ssize_t>(sizeof(port_))) port_ = 0;
    }
    ~ServerInChild() {
        if (pid_ > 0) {
            EXPECT_EQ(end(), 0);
        }
    }
    uint16_t port() const { return port_; }
    void exhaust() { ask('x', nullptr, 0); }
    void release() { ask('r', nullptr, 0); }
    RequestFront::Statistics statistics() {
        RequestFront::Statistics s;
        ask('s', &s, sizeof(s));
        return s;
    }
    // The child's exit status.
    int end() {
        if (pid_ <= 0) return -1;
        close(commands_);
        close(replies_);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + status;
    }

  private:
    void ask(char command, void* reply, size_t size) {
        char done = 0;
        ASSERT_EQ(write(commands_, &command, 1), 1);
        if (reply)
            ASSERT_EQ(read(replies_, reply, size), static_cast<ssize_t>(size));
        else
            ASSERT_EQ(read(replies_, &done, 1), 1);
    }
    [[noreturn]] static void serve(const std::string& root, int commands, int replies) {
        {
            // One answer while descriptors are to spare: the undefined-behaviour checker looks up
            // a reply's type once, with a pipe of its own, which a full table would refuse.
            HTTPServer warm;
            warm.setDocumentRoot(root);
            warm.setPort(0);
            if (!warm.start()) _exit(1);
            httplib::Client self("127.0.0.1", warm.listeningPort());
            if (!self.Get("/s/v/3/playlist.m3u8")) _exit(2);
            warm.stop();
        }
        if (!leaveSpareDescriptors(24)) _exit(3);
        HTTPServer server;
        server.setDocumentRoot(root);
        server.setPort(0);
        if (!server.start()) _exit(4);
        const uint16_t port = server.listeningPort();
        (void)!write(replies, &port, sizeof(port));
        std::vector<int> taken;
        for (char command; read(commands, &command, 1) == 1;) {
            if (command == 's') {
                const auto s = server.statistics();
                (void)!write(replies, &s, sizeof(s));
                continue;
            }
            if (command == 'x')
                for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
                    taken.push_back(fd);
            if (command == 'r') {
                for (int fd : taken)
                    close(fd);
                taken.clear();
            }
            (void)!write(replies, &command, 1);
        }
        server.stop();
        _exit(0);
    }
    pid_t pid_ = -1;
    int commands_ = -1, replies_ = -1;
    uint16_t port_ = 0;
};

} // namespace

TEST_F(HTTPServerTest, RunningOutOfDescriptorsNeitherSpinsNorStopsServing) {
    ServerInChild child(root);
    const uint16_t port = child.port();
    ASSERT_NE(port, 0);
    const std::string get = "GET /s/v/3/playlist.m3u8 HTTP/1.1\r\n" + hostField(port) + "\r\n";

    // Sixty clients, many times what the server may hold, each asking and never reading: the cap
    // makes room for each newcomer, so accepting never runs the server out of descriptors.
    std::vector<int> clients;
    for (int i = 0; i < 60; ++i) {
        const int s = connectTo(port);
        ASSERT_GE(s, 0);
        ASSERT_GT(send(s, get.data(), get.size(), MSG_NOSIGNAL), 0);
        clients.push_back(s);
    }
    ASSERT_TRUE(eventually([&] { return child.statistics().accepted >= 60; }));
    EXPECT_EQ(child.statistics().acceptFailures, 0u);
    for (int s : clients) {
        char head[16] = {};
        (void)!recv(s, head, sizeof(head) - 1, MSG_DONTWAIT);
        EXPECT_EQ(std::string(head).find("503"), std::string::npos) << head;
        close(s);
    }
    ASSERT_TRUE(eventually([&] { return child.statistics().connections == 0; }));

    // With every descriptor in use elsewhere in the program, a newcomer takes the place of a
    // connection still sending its header, which is closed; its file cannot be opened: 503.
    const int waiting = connectTo(port);
    const std::string part = "GET /s/v/3/playlist.m3u8 HTTP/1.1\r\n";
    const uint64_t readBefore = child.statistics().headerBytesRead;
    ASSERT_GT(send(waiting, part.data(), part.size(), MSG_NOSIGNAL), 0);
    ASSERT_TRUE(eventually([&] { return child.statistics().headerBytesRead >= readBefore + part.size(); }));
    child.exhaust();
    const int newcomer = connectTo(port);
    ASSERT_GT(send(newcomer, get.data(), get.size(), MSG_NOSIGNAL), 0);
    EXPECT_TRUE(closedByServer(waiting));
    const std::string refused = readAnswer(newcomer);
    EXPECT_EQ(refused.rfind("HTTP/1.1 503", 0), 0u) << refused;
    EXPECT_TRUE(closedByServer(newcomer));
    close(waiting);
    close(newcomer);

    // With nothing to close, the connection waits in the backlog and accepting is tried again only
    // after a pause: however little processor time the machine gives the server, a spinning front
    // would try thousands of times in the second that a pausing one tries about ten times.
    child.exhaust();
    ASSERT_TRUE(eventually([&] { return child.statistics().connections == 0; }));
    const auto before = child.statistics();
    const auto begun = std::chrono::steady_clock::now();
    const int player = connectTo(port);
    ASSERT_GT(send(player, get.data(), get.size(), MSG_NOSIGNAL), 0);
    ASSERT_TRUE(eventually([&] { return child.statistics().acceptFailures >= before.acceptFailures + 3; }));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const auto after = child.statistics();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    const double backoff = 0.1; // RequestFront::Limits::acceptBackoff
    EXPECT_LE(static_cast<double>(after.acceptAttempts - before.acceptAttempts), 2 + seconds / backoff)
        << "accept attempts in " << seconds << " s";

    // Descriptors to spare again: the waiting player is served.
    child.release();
    const std::string served = readAnswer(player);
    EXPECT_EQ(served.rfind("HTTP/1.1 200", 0), 0u) << served;
    close(player);
    EXPECT_EQ(child.end(), 0);
}

TEST_F(HTTPServerTest, AStartWithoutDescriptorsFailsAndKeepsNone) {
    // In a child with every descriptor taken, start is tried with one more free each time until it
    // succeeds: the root, the port, then the front's own wake-up descriptor. Each failure says so
    // and leaves every descriptor it took free again.
    // A start and stop first: the sanitizers' type checks of what a failed start releases are then
    // known to the child, whose own look-ups would need a descriptor that it cannot have.
    {
        HTTPServer warm;
        warm.setDocumentRoot(root);
        warm.setPort(0);
        ASSERT_TRUE(warm.start());
        warm.stop();
    }
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(out[0]);
        FILE* report = fdopen(out[1], "w");
        if (!report || !leaveSpareDescriptors(16)) _exit(1);
        std::vector<int> taken;
        for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            taken.push_back(fd);
        for (size_t spare = 0; spare < 8; ++spare) {
            HTTPServer server;
            server.setDocumentRoot(root);
            server.setPort(0);
            ServerError error;
            const bool started = server.start(&error);
            const size_t free = started ? spare : freeDescriptors();
            fprintf(report, "%zu %d %zu %s\n", spare, started ? 1 : 0, free, error.description.c_str());
            fflush(report);
            if (started) break;
            close(taken.back());
            taken.pop_back();
        }
        _exit(0);
    }
    close(out[1]);
    std::string text;
    char buf[512];
    for (ssize_t n; (n = read(out[0], buf, sizeof(buf))) > 0;)
        text.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::istringstream lines(text);
    bool wakeFailed = false, started = false;
    for (std::string line; std::getline(lines, line);) {
        size_t spare = 0, free = 0;
        int ok = 0;
        std::istringstream(line) >> spare >> ok >> free;
        if (ok) {
            started = true;
            continue;
        }
        EXPECT_EQ(free, spare) << line;
        EXPECT_NE(line.find("Too many open files"), std::string::npos) << line;
        wakeFailed = wakeFailed || line.find("cannot serve") != std::string::npos;
    }
    EXPECT_TRUE(wakeFailed) << text;
    EXPECT_TRUE(started) << text;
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
        const std::string request = "GET /s/v/4/movie.mp4 HTTP/1.1\r\n" + hostField(port) + c.fields +
                                    "\r\n" + "GET /s/v/3/0.ts HTTP/1.1\r\n" + hostField(port) + "\r\n";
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
        {same, 206, "bytes 0-65535/65536", file.size()},       // the file once, not 32 times
        {"bytes=100-199,0-99", 206, "bytes 0-199/65536", 200}, // adjacent: one range
        {"bytes=0-32000,32002-65535", 200, "", file.size()},   // parts saying more than the file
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
        const std::string answer = readAnswer(s);
        EXPECT_EQ(answer.rfind(std::string("HTTP/1.1 ") + c.status, 0), 0u)
            << c.version << " " << c.fields << answer;
        if (std::string(c.status) == "400") {
            EXPECT_EQ(answer.find("mp4 bytes"), std::string::npos) << c.fields;
            EXPECT_TRUE(closedByServer(s)) << c.fields;
        } else {
            EXPECT_NE(answer.find("\r\n\r\nmp4 bytes"), std::string::npos) << c.fields << answer;
        }
        close(s);
    }
}

TEST_F(HTTPServerTest, AHeaderHasADeadlineForTheWhole) {
    server.setHeaderDeadline(std::chrono::milliseconds(500));
    startServer();
    const uint16_t port = server.listeningPort();

    // A client that keeps sending header lines, each in good time, is cut off at the deadline (a
    // minute of lines is a bound only a server without one reaches).
    const int slow = connectTo(port);
    std::string answer;
    const std::string start = "GET /s/v/3/0.ts HTTP/1.1\r\n";
    ASSERT_GT(write(slow, start.data(), start.size()), 0);
    for (int line = 0; line < 600 && answer.empty(); ++line) {
        const std::string header = "X-Line: " + std::to_string(line) + "\r\n";
        if (send(slow, header.data(), header.size(), MSG_NOSIGNAL) <= 0) break;
        answer = readUntilClosed(slow, 0.1);
        if (answer == "<still open>") answer.clear();
    }
    if (answer.empty()) answer = readUntilClosed(slow, 60);
    close(slow);
    EXPECT_EQ(answer.rfind("HTTP/1.1 408", 0), 0u) << answer;

    // One that asks nothing is closed without a word.
    const int idle = connectTo(port);
    EXPECT_EQ(readUntilClosed(idle, 60), "");
    close(idle);

    // Two requests in one write are both answered on the one connection, which then waits for a
    // third until the deadline and ends without a word.
    const int piped = connectTo(port);
    const std::string two = "GET /s/v/4/movie.mp4 HTTP/1.1\r\n" + hostField(port) + "\r\n" +
                            "HEAD /s/v/4/movie.mp4 HTTP/1.1\r\n" + hostField(port) + "\r\n";
    ASSERT_GT(write(piped, two.data(), two.size()), 0);
    const std::string both = readUntilClosed(piped, 60);
    close(piped);
    EXPECT_EQ(both.find("HTTP/1.1 200"), 0u) << both;
    EXPECT_NE(both.find("mp4 bytesHTTP/1.1 200"), std::string::npos) << both;
    EXPECT_EQ(both.find("HTTP/1.1", both.find("mp4 bytesHTTP/1.1 200") + 10), std::string::npos) << both;
    EXPECT_EQ(both.find("<still open>"), std::string::npos) << both;
}

TEST_F(HTTPServerTest, ServesNothingOutsideItsRoot) {
    fs::create_directory_symlink(dir.path(), root + "/s/out");              // a folder leading out
    fs::create_symlink(dir.file("outside.txt"), root + "/s/v/3/escape.ts"); // a file leading out
    fs::create_symlink(root + "/s/v/3/0.ts", root + "/s/v/3/inside.ts");    // a link that stays in
    writeFile(dir.file("Documents/http-other/x.ts"), "neighbour"); // shares the root's name as a prefix
    fs::create_symlink(dir.file("Documents/http-other/x.ts"), root + "/s/neighbour.ts");
    fs::create_directory_symlink("v", root + "/s/w");        // a relative folder link that stays in
    fs::create_directory_symlink("../..", root + "/s/v/up"); // one that climbs out
    startServer();
    const uint16_t port = server.listeningPort();
    for (const char* target :
         {"/../outside.txt", "/s/../../outside.txt", "/%2e%2e/outside.txt", "/s/%2E%2E/%2e%2E/outside.txt",
          "/..%2foutside.txt", "/s/out/outside.txt", "/s/v/3/escape.ts", "/s/neighbour.ts",
          "/s/v/up/outside.txt", "/s/v/3/0.ts%00.m3u8", "/%00", "/", "s/v/3/0.ts"}) {
        const int status = rawStatus(port, target);
        EXPECT_TRUE(status >= 400 && status < 500) << target << " answered " << status;
    }
    EXPECT_EQ(rawStatus(port, "/s/v/3/inside.ts"), 200);
    EXPECT_EQ(rawStatus(port, "/s/w/3/0.ts"), 200);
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
    EXPECT_NE(error.description.find(std::to_string(server.listeningPort())), std::string::npos)
        << error.description;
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

TEST_F(HTTPServerTest, AFolderSwappedForALinkOutsideIsNeverFollowed) {
    writeFile(dir.file("outside/3/0.ts"), "secret");
    fs::create_directory_symlink(dir.file("outside"), root + "/s/swap");
    const std::string folder = root + "/s/v", link = root + "/s/swap";
    auto swap = [&] {
        return renameat2(AT_FDCWD, folder.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE) == 0;
    };
    startServer();
    const uint16_t port = server.listeningPort();

    // Between requests: the folder, then a link to outside in its place, then the folder again.
    EXPECT_EQ(rawStatus(port, "/s/v/3/0.ts"), 200);
    ASSERT_TRUE(swap()) << std::strerror(errno);
    EXPECT_EQ(rawStatus(port, "/s/v/3/0.ts"), 404);
    ASSERT_TRUE(swap());
    EXPECT_EQ(rawStatus(port, "/s/v/3/0.ts"), 200);

    // While requests are answered: the file outside never comes back, whenever the swap falls.
    std::atomic<bool> asking{true};
    std::thread swapper([&] {
        while (asking)
            swap();
    });
    std::atomic<int> outside{0}, answered{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < 4; ++i)
        clients.emplace_back([&] {
            httplib::Client c("127.0.0.1", port);
            c.set_keep_alive(true);
            for (int n = 0; n < 1000; ++n) {
                auto res = c.Get("/s/v/3/0.ts");
                if (!res) continue;
                ++answered;
                if (res->body == "secret") ++outside;
            }
        });
    for (auto& t : clients)
        t.join();
    asking = false;
    swapper.join();
    EXPECT_GT(answered.load(), 0);
    EXPECT_EQ(outside.load(), 0) << "of " << answered.load();
}

TEST_F(HTTPServerTest, AHeaderCostsTheFrontItsLengthHoweverItIsSliced) {
    server.setHeaderDeadline(std::chrono::minutes(5));
    startServer();
    const uint16_t port = server.listeningPort();
    // Forty connections send a header of carriage returns in 16-byte pieces, up to 60,000 bytes,
    // under the cap, and never end it.
    constexpr int kConnections = 40;
    constexpr size_t kLength = 60000, kPiece = 16;
    std::vector<int> streams;
    for (int i = 0; i < kConnections; ++i)
        streams.push_back(connectTo(port));
    std::thread streaming([&] {
        const std::string piece(kPiece, '\r');
        for (size_t sent = 0; sent < kLength; sent += kPiece)
            for (int s : streams)
                (void)!send(s, piece.data(), piece.size(), MSG_NOSIGNAL);
    });
    // A fresh request beside them is answered.
    ASSERT_TRUE(
        eventually([&] { return server.statistics().headerBytesRead >= kConnections * kPiece * 16; }));
    httplib::Client player("127.0.0.1", port);
    player.set_read_timeout(60, 0);
    auto res = player.Get("/s/v/3/playlist.m3u8");
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 200);
    streaming.join();

    // Every byte was looked at once, and the three before each read, however many reads it took.
    ASSERT_TRUE(eventually([&] { return server.statistics().headerBytesRead >= kConnections * kLength; }));
    const auto stats = server.statistics();
    EXPECT_GT(stats.headerReads, static_cast<uint64_t>(kConnections) * 4);
    EXPECT_LE(stats.headerBytesScanned, stats.headerBytesRead + 3 * stats.headerReads)
        << stats.headerBytesRead << " bytes in " << stats.headerReads << " reads";
    for (int s : streams)
        close(s);
}

TEST_F(HTTPServerTest, AHeaderPastTheCapIsRefusedWhereverItsEndArrives) {
    startServer();
    const uint16_t port = server.listeningPort();
    // A header of `length` bytes through its blank line, its end in the read that crosses the cap
    // or, `split` bytes first and once they have been read, in a read of its own.
    auto header = [&](size_t length) {
        std::string h = "GET /s/v/4/movie.mp4 HTTP/1.1\r\n" + hostField(port) + "X-Pad: ";
        h += std::string(length - h.size() - 4, 'p');
        return h + "\r\n\r\n";
    };
    const struct {
        size_t length, split;
        const char* status;
    } cases[] = {
        {65536, 0, "200"}, // the cap exactly
        {65537, 0, "431"},     {70000, 0, "431"},
        {70000, 65000, "431"}, // the end in the read after the cap was crossed
        {70000, 66000, "431"},
    };
    for (const auto& c : cases) {
        const std::string h = header(c.length);
        ASSERT_EQ(h.size(), c.length);
        const int s = connectTo(port);
        size_t sent = 0;
        if (c.split) {
            const uint64_t before = server.statistics().headerBytesRead;
            sent = static_cast<size_t>(send(s, h.data(), c.split, MSG_NOSIGNAL));
            ASSERT_EQ(sent, c.split);
            // Unless already refused, the server reads the first part before the rest is sent.
            ASSERT_TRUE(eventually([&] {
                return server.statistics().headerBytesRead >= before + std::min<size_t>(c.split, 65536);
            }));
        }
        (void)!send(s, h.data() + sent, h.size() - sent, MSG_NOSIGNAL);
        const std::string answer = readAnswer(s);
        close(s);
        EXPECT_EQ(answer.rfind(std::string("HTTP/1.1 ") + c.status, 0), 0u)
            << c.length << "/" << c.split << ": " << answer.substr(0, 40);
    }
}

TEST_F(HTTPServerTest, APausedReaderKeepsItsAnswerWhileOthersCrowdTheServer) {
    std::string big(16 << 20, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 31 / 7);
    writeFile(root + "/s/v/3/big.ts", big);
    server.setConnectionCap(8);
    startServer();
    const uint16_t port = server.listeningPort();

    // A player takes 2.8 MB of a segment at once, then pauses with its cache full.
    // Its receive buffer is small, so that the rest cannot all wait in the sockets' buffers.
    const int reader = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int small = 64 * 1024;
    ASSERT_EQ(setsockopt(reader, SOL_SOCKET, SO_RCVBUF, &small, sizeof(small)), 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
    ASSERT_EQ(connect(reader, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)), 0);
    const std::string get = "GET /s/v/3/big.ts HTTP/1.1\r\n" + hostField(port) + "\r\n";
    ASSERT_GT(send(reader, get.data(), get.size(), MSG_NOSIGNAL), 0);
    std::string got;
    char buf[64 * 1024];
    while (got.size() < 2'800'000) {
        const ssize_t n = read(reader, buf, sizeof(buf));
        ASSERT_GT(n, 0);
        got.append(buf, static_cast<size_t>(n));
    }
    ASSERT_TRUE(eventually([&] { return server.statistics().answersWaiting == 1; }));

    // Another program opens five times the cap of connections that never end their header; each
    // newcomer takes the place of one of them, and a fresh request of the player's is answered.
    std::vector<int> crowd;
    const std::string part = "GET /s/v/3/0.ts HTTP/1.1\r\n";
    for (int i = 0; i < 40; ++i) {
        crowd.push_back(connectTo(port));
        (void)!send(crowd.back(), part.data(), part.size(), MSG_NOSIGNAL);
    }
    ASSERT_TRUE(eventually([&] { return server.statistics().accepted >= 41; }));
    EXPECT_GE(server.statistics().closedForRoom, 33u);
    httplib::Client player("127.0.0.1", port);
    player.set_read_timeout(60, 0);
    auto res = player.Get("/s/v/3/playlist.m3u8");
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 200);

    // The paused reader reads on: its answer is whole.
    while (true) {
        pollfd p{reader, POLLIN, 0};
        if (poll(&p, 1, 60000) <= 0) break;
        const ssize_t n = read(reader, buf, sizeof(buf));
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
        const size_t head = got.find("\r\n\r\n");
        if (head != std::string::npos && got.size() >= head + 4 + big.size()) break;
    }
    close(reader);
    const size_t head = got.find("\r\n\r\n");
    ASSERT_NE(head, std::string::npos);
    EXPECT_EQ(got.size() - head - 4, big.size());
    EXPECT_TRUE(got.compare(head + 4, std::string::npos, big) == 0);
    for (int s : crowd)
        close(s);
}
