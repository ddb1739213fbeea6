// Decoding a reply of about 200 KB (Base64, DES, JSON, envelope) beside nettle's raw DES-ECB over the same
// bytes, and listing the 3,600 segments of a two-hour episode in the store.
#include "core/Base64.h"
#include "core/CommonFunction.h"
#include "core/NSString_DES.h"
#include "core/ReplyDecoder.h"
#include "core/SqliteHandle.h"
#include "platform/foundation/Json.h"

#include <benchmark/benchmark.h>
#include <nettle/des.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// The same key enciphers replyBody and decodes it in both benchmarks. Its eight bytes are what
// des_set_key reads.
const std::string kKey = "k#w71!pz";

// A list reply of poster tiles, just under the cipher's 204,800-byte area.
std::string replyText() {
    const std::string head = R"({"data":[)", tail = R"(],"status":200})";
    std::string tiles;
    for (int i = 0;; ++i) {
        const std::string tile = platform::Json{
            {"id", std::to_string(100000 + i)},
            {"title", "标题第" + std::to_string(i) + "部"},
            {"poster", "http://img.example/poster/" + std::to_string(i) + ".jpg"},
            {"update_to", "更新至" + std::to_string(i % 40) +
                              "集"}}.dump();
        // Stops before the next tile would exceed 200,000 bytes. The 1 counts the joining comma.
        if (head.size() + tiles.size() + 1 + tile.size() + tail.size() > 200000) break;
        tiles += (tiles.empty() ? "" : ",") + tile;
    }
    return head + tiles + tail;
}

const std::string& replyBody() {
    // Enciphered once on first call and shared, so setup never falls inside timing.
    static const std::string body = *NSString_DES::encryptUseDESWithkey(replyText(), kKey);
    return body;
}

void BM_DecodeReply(benchmark::State& state) {
    const std::string& body = replyBody();
    for (auto _ : state) {
        auto reply = ReplyDecoder::decode(body, true, kKey);
        benchmark::DoNotOptimize(reply);
    }
    // Counts Base64 body bytes. BM_RawDesEcb counts decoded cipher bytes, about three quarters as
    // many, so the two rates differ in basis.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(body.size()));
}
BENCHMARK(BM_DecodeReply)->Unit(benchmark::kMicrosecond);

void BM_RawDesEcb(benchmark::State& state) {
    // The cipher bytes are decoded outside the loop, so only DES itself is timed. nettle's
    // des_decrypt runs ECB over whole 8-byte blocks.
    const std::string cipher = *Base64::decodeStrict(replyBody());
    std::string out(cipher.size(), '\0');
    des_ctx ctx;
    des_set_key(&ctx, reinterpret_cast<const uint8_t*>(kKey.data()));
    for (auto _ : state) {
        des_decrypt(&ctx, cipher.size(), reinterpret_cast<uint8_t*>(out.data()),
                    reinterpret_cast<const uint8_t*>(cipher.data()));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(cipher.size()));
}
BENCHMARK(BM_RawDesEcb)->Unit(benchmark::kMicrosecond);

void BM_CachedTs3600(benchmark::State& state) {
    char pattern[] = "/tmp/bench-core-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    SqliteHandle::initDatabaseAt(dir + "/database.sqlite3");
    std::vector<std::string> urls;
    for (int i = 0; i < 3600; ++i)
        urls.push_back("http://media.example/hls/episode/segment-" + std::to_string(i) + ".ts");
    // Every iteration looks up the same 3,600 URLs under one episode key.
    const std::string key = CommonFunction::m3u8MD5("1", "site", 1);
    for (auto _ : state)
        SqliteHandle::cachedTs(urls, key);
    // The database is released before its directory is deleted.
    SqliteHandle::setDatabase(nullptr);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_CachedTs3600)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
