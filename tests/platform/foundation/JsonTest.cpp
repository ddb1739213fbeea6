#include "platform/foundation/Json.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <optional>
#include <random>
#include <string>
#include <thread>

using platform::Json;

namespace {

TEST(JsonKeyLess, OrdersKeysAsStringsDo) {
    const std::string nul(1, '\0');
    const std::string cases[][2] = {
        {"", ""},
        {"", "a"},
        {"id", "id"},
        {"id", "idx"},                       // a prefix comes first
        {"abcdefgh", "abcdefgi"},            // last byte of a full word
        {"abcdefgh", "abcdefgh" + nul},      // a word, then a zero byte
        {"abcdefghi", "abcdefgha"},          // differs after the first word
        {"abcdefgz", "abcdefh"},             // differs inside the first word, shorter second
        {"poster", "update_to"},
        {"z", "\x80"},                       // bytes above 0x7f are large, not negative
        {"\xff", "\x7f"},
        {"\xe6\xa0\x87\xe9\xa2\x98", "\xe6\xa0\x87\xe9\xa2\x98\xe7\xac\xac"},
        {nul + "b", "a"},
        {"aaaaaaaabbbbbbbb\x80", "aaaaaaaabbbbbbbb\x7f"},
    };
    const platform::JsonKeyLess less;
    for (const auto& c : cases) {
        EXPECT_EQ(less(c[0], c[1]), c[0] < c[1]) << c[0] << " | " << c[1];
        EXPECT_EQ(less(c[1], c[0]), c[1] < c[0]) << c[1] << " | " << c[0];
    }

    // Random keys over the bytes where orders differ, of lengths around the word size.
    std::mt19937 random(7);
    const char bytes[] = {'\0', 'a', 'b', '\x7f', '\x80', '\xff'};
    auto key = [&] {
        std::string k(random() % 20, 'a');
        for (auto& c : k)
            c = bytes[random() % sizeof bytes];
        return k;
    };
    for (int i = 0; i < 20000; ++i) {
        std::string a = key(), b = random() % 2 ? a.substr(0, random() % (a.size() + 1)) + key() : key();
        ASSERT_EQ(less(a, b), a < b) << i;
    }
}

TEST(JsonValue, ListsMembersAndPrintsAsTheLibrarysOwnValue) {
    const std::string text =
        R"({"update_to":"更新至3集","id":"100001","\u00ff":1,"a\u0000b":[1,{"z":null,"y":2.5}],"":true,"a":false})";
    const Json ours = Json::parse(text);
    const nlohmann::json library = nlohmann::json::parse(text);
    EXPECT_EQ(ours.dump(), library.dump());
    std::string keys;
    for (const auto& [k, v] : ours.items())
        keys += k + ",";
    std::string expected;
    for (const auto& [k, v] : library.items())
        expected += k + ",";
    EXPECT_EQ(keys, expected);

    // Members are found by any kind of text.
    EXPECT_EQ(ours.at("id"), "100001");
    EXPECT_EQ(ours.find(std::string_view("update_to"))->get<std::string>(), "更新至3集");
    EXPECT_TRUE(ours.contains(std::string("a")));
    EXPECT_FALSE(ours.contains("b"));
    EXPECT_EQ(Json(library), ours); // values convert between the two kinds
}

#ifndef TAVEX_JSON_BLOCKS_FROM_HEAP

// A list of `count` small objects, as a reply of poster tiles is.
Json tiles(int count) {
    Json list = Json::array();
    for (int i = 0; i < count; ++i)
        list.push_back({{"id", std::to_string(i)}, {"title", "标题第" + std::to_string(i) + "部"}});
    return list;
}

TEST(JsonBlocks, AThreadKeepsAtMostItsShareAndTheNextTreeUsesIt) {
    std::thread([] {
        using namespace platform::jsonblocks;
        { Json big = tiles(20000); } // far more small blocks than a thread keeps
        const std::size_t kept = cache.keptBytes;
        EXPECT_GT(kept, kKeptBytes - 256 * 16);
        EXPECT_LE(kept, kKeptBytes);
        {
            Json small = tiles(100);
            EXPECT_LT(cache.keptBytes, kept); // taken from what was kept, not from the heap
        }
        EXPECT_EQ(cache.keptBytes, kept);
    }).join();
}

TEST(JsonBlocks, ThreadsReturnWhatTheyKeptWhenTheyEnd) {
    auto inUse = [] { return mallinfo2().uordblks; };
    std::optional<Json> fromAnotherThread;
    using platform::jsonblocks::cache;
    const std::size_t before = inUse(), keptBefore = cache.keptBytes;
    std::thread([&] {
        // Freed after the thread's list is returned: it goes straight to the heap.
        thread_local std::optional<Json> late;
        late = tiles(500);
        { Json tree = tiles(3000); }
        EXPECT_GT(platform::jsonblocks::cache.keptBytes, 100000u);
        fromAnotherThread = tiles(50); // freed by the main thread
    }).join();
    fromAnotherThread.reset();
    std::thread([] { Json tree = tiles(3000); }).join();
    // Beyond what the main thread now keeps (each block with the heap's own overhead), the heap is
    // back where it was: neither ended thread left its blocks behind (about 1 MiB each).
    EXPECT_LT(inUse(), before + 2 * (cache.keptBytes - keptBefore) + 64 * 1024);
}

#endif

#ifdef TAVEX_JSON_BLOCKS_POISONED
// Under AddressSanitizer the lists stay on and a kept block is poisoned: a value's record read
// after the value is gone is reported, as a freed heap block would be.
TEST(JsonBlocksDeathTest, AFreedBlockKeptForReuseIsReportedWhenUsed) {
    using platform::jsonblocks::cache;
    const std::string* record = nullptr;
    const std::size_t keptBefore = cache.keptBytes;
    {
        Json value = "text";
        record = &value.get_ref<const std::string&>(); // the string record: a small block
    }
    ASSERT_GT(cache.keptBytes, keptBefore); // kept on the list, not given back to the heap
    EXPECT_DEATH((void)*static_cast<const volatile char*>(static_cast<const void*>(record)),
                 "use-after-poison");
    // A block handed out is addressable for the bytes asked only, not for its size class's rounding:
    // an array's record (three pointers) in a 32-byte block.
    Json list = Json::array();
    const auto* bytes =
        static_cast<const volatile char*>(static_cast<const void*>(&list.get_ref<const Json::array_t&>()));
    static_assert(sizeof(Json::array_t) % platform::jsonblocks::kGrain != 0);
    (void)bytes[sizeof(Json::array_t) - 1];
    EXPECT_DEATH((void)bytes[sizeof(Json::array_t)], "use-after-poison");
}
#endif

} // namespace
