// What reading request headers costs the local playback server's front:
// - HeaderReader over a 60,000-byte header of carriage returns (the hostile shape: every byte may
//   start the blank line) fed in 16-byte and 16 KiB pieces, beside searching everything received
//   after every piece, as the front once did;
// - the real server while 40 connections stream such headers in 16-byte pieces: how long it takes
//   to take them all in, and how long a fresh request waits for its answer meanwhile.
#include <algorithm>
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/server/HTTPServer.h"
#include "platform/server/HeaderReader.h"

using platform::server::HeaderReader;

namespace {

// Every byte but the last three is a carriage return, so "\r\n\r\n" first appears only at the end
// (the last '\r' of the run plus "\n\r\n"), making 60,003 bytes. Built once and shared, so both
// reader benchmarks below see the same bytes.
const std::string& hostileHeader() {
    static const std::string header = std::string(60000, '\r') + "\n\r\n";
    return header;
}

// A fresh reader per iteration is fed the whole received input after each piece. With 16-byte
// pieces that is 3,751 calls (60,003 / 16 rounded up); the last append copies just the 3 bytes
// left. The 64 KiB passed in is above the 60,003 bytes fed.
void BM_HeaderReader(benchmark::State& state) {
    const std::string& header = hostileHeader();
    const size_t piece = static_cast<size_t>(state.range(0));
    std::string input;
    input.reserve(header.size());
    for (auto _ : state) {
        HeaderReader reader(64 * 1024);
        // clear keeps the reserved capacity, so the appends in the timed loop do not reallocate.
        input.clear();
        for (size_t at = 0; at < header.size(); at += piece) {
            input.append(header, at, piece);
            benchmark::DoNotOptimize(reader.advance(input));
        }
    }
    // Counts the header's bytes once per iteration, not the bytes looked at, so the two benchmarks
    // report the same rate basis.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * header.size()));
}
BENCHMARK(BM_HeaderReader)->Arg(16)->Arg(16 * 1024);

// Each find starts again from the first byte. With 16-byte pieces that is about 16 × 3,751 × 3,752
// / 2 ≈ 112.6 million bytes searched per iteration, against 60,003 received.
void BM_SearchEverythingAfterEachPiece(benchmark::State& state) {
    const std::string& header = hostileHeader();
    const size_t piece = static_cast<size_t>(state.range(0));
    std::string input;
    input.reserve(header.size());
    for (auto _ : state) {
        input.clear();
        for (size_t at = 0; at < header.size(); at += piece) {
            input.append(header, at, piece);
            benchmark::DoNotOptimize(input.find("\r\n\r\n"));
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * header.size()));
}
BENCHMARK(BM_SearchEverythingAfterEachPiece)->Arg(16)->Arg(16 * 1024);

// Returns a connected socket, or -1 when connect fails.
int connectTo(uint16_t port) {
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
    if (connect(s, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0) {
        close(s);
        return -1;
    }
    return s;
}

// Seconds from sending a whole request on a fresh connection to the first byte of its answer.
double freshRequest(uint16_t port) {
    // Taken before connect, so the connection's setup is part of the wait.
    const auto asked = std::chrono::steady_clock::now();
    const int s = connectTo(port);
    const std::string get =
        "GET /a.m3u8 HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nConnection: close\r\n\r\n";
    (void)!send(s, get.data(), get.size(), MSG_NOSIGNAL);
    // Only the first byte is awaited; recv also returns when the server closes the connection.
    char c;
    (void)!recv(s, &c, 1, 0);
    close(s);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
}

void BM_FrontBesideStreamingHeaders(benchmark::State& state) {
    const std::string root = std::filesystem::temp_directory_path() / "bench-server-headers";
    std::filesystem::create_directories(root);
    std::ofstream(root + "/a.m3u8") << "#EXTM3U\n";
    platform::server::HTTPServer server;
    server.setDocumentRoot(root);
    server.setPort(0);
    server.setHeaderDeadline(std::chrono::minutes(5));
    if (!server.start()) {
        state.SkipWithError("cannot start the server");
        return;
    }
    // With port 0 the server takes a free port, read back here once it has started.
    const uint16_t port = server.listeningPort();
    constexpr int kConnections = 40;
    constexpr size_t kLength = 60000, kPiece = 16;
    std::vector<double> waits;
    for (auto _ : state) {
        std::vector<int> streams;
        for (int i = 0; i < kConnections; ++i)
            streams.push_back(connectTo(port));
        // Taken per iteration, so the wait below looks for this iteration's 40 × 60,000 =
        // 2,400,000 bytes only.
        const uint64_t before = server.statistics().headerBytesRead;
        // Each round sends 16 carriage returns to each of the 40 connections, 3,750 rounds in all;
        // no line feed is ever sent.
        std::thread streaming([&] {
            const std::string piece(kPiece, '\r');
            for (size_t sent = 0; sent < kLength; sent += kPiece)
                for (int s : streams)
                    (void)!send(s, piece.data(), piece.size(), MSG_NOSIGNAL);
        });
        // Run on this thread while the streaming goes on, five per iteration, so five iterations
        // give 25 waits.
        for (int i = 0; i < 5; ++i)
            waits.push_back(freshRequest(port));
        streaming.join();
        // Waits until the server has read every streamed byte before the connections are closed.
        while (server.statistics().headerBytesRead < before + kConnections * kLength)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        for (int s : streams)
            close(s);
    }
    std::sort(waits.begin(), waits.end());
    // With 25 waits, index 12 is the 13th value, the middle one.
    state.counters["fresh_request_median_ms"] = waits[waits.size() / 2] * 1000;
    state.counters["fresh_request_max_ms"] = waits.back() * 1000;
    const auto stats = server.statistics();
    // The max with 1 keeps the ratio defined when no header bytes were read.
    state.counters["scanned_per_byte"] = static_cast<double>(stats.headerBytesScanned) /
                                         static_cast<double>(std::max<uint64_t>(stats.headerBytesRead, 1));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kConnections * kLength));
    server.stop();
    std::filesystem::remove_all(root);
}
// Real time, because the server's reading happens on its own threads, not on the timed one.
BENCHMARK(BM_FrontBesideStreamingHeaders)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

BENCHMARK_MAIN();
