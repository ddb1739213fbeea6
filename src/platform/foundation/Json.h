// The program's JSON value: nlohmann's value with two choices of ours that make the trees of
// large replies cheaper to build and to free, without changing what a value holds or the order
// in which an object lists its members.
// - Object keys are ordered by their bytes, unsigned, as std::string's own comparison orders
//   them, compared in place instead of through a library call for every step of a map insert.
// - The small blocks a tree is made of (map nodes, the string, object and array records, short
//   arrays) are kept on a free list per thread after they are freed and handed out again by the
//   next tree. A thread keeps at most kKeptBytes this way; the rest goes back to the heap, and a
//   thread's list is returned when the thread ends. Under AddressSanitizer the lists stay on, so
//   that the path that ships is the one checked: a kept block is poisoned while it waits, and a
//   block handed out is addressable only for the bytes asked, so a use after free or past the end
//   is still reported. MemorySanitizer cannot tell a reused block from a fresh one: it uses the
//   heap.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#if defined(__SANITIZE_ADDRESS__)
#define TAVEX_JSON_BLOCKS_POISONED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVEX_JSON_BLOCKS_POISONED 1
#elif __has_feature(memory_sanitizer)
#define TAVEX_JSON_BLOCKS_FROM_HEAP 1
#endif
#endif

#ifdef TAVEX_JSON_BLOCKS_POISONED
#include <sanitizer/asan_interface.h>
#endif

namespace platform {

// Orders keys as std::less<std::string> does (bytes as unsigned, a prefix first), and finds a
// member by any text that converts to a string_view.
struct JsonKeyLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept {
        std::size_t n = a.size() < b.size() ? a.size() : b.size();
        const char* p = a.data();
        const char* q = b.data();
        for (; n >= 8; n -= 8, p += 8, q += 8) {
            std::uint64_t x, y;
            std::memcpy(&x, p, 8);
            std::memcpy(&y, q, 8);
            if (x != y) return __builtin_bswap64(x) < __builtin_bswap64(y);
        }
        for (; n > 0; --n, ++p, ++q)
            if (*p != *q) return static_cast<unsigned char>(*p) < static_cast<unsigned char>(*q);
        return a.size() < b.size();
    }
};

namespace jsonblocks {

inline constexpr std::size_t kGrain = 16;   // block sizes step by this
inline constexpr std::size_t kClasses = 16; // so blocks of 16 to 256 bytes are kept
inline constexpr std::size_t kKeptBytes = std::size_t(2) << 20;

struct Block {
    Block* next;
};

// Under AddressSanitizer a kept block is unaddressable as a whole (its link included) until it is
// handed out again; elsewhere these do nothing.
inline void poison([[maybe_unused]] void* p, [[maybe_unused]] std::size_t bytes) noexcept {
#ifdef TAVEX_JSON_BLOCKS_POISONED
    ASAN_POISON_MEMORY_REGION(p, bytes);
#endif
}
inline void unpoison([[maybe_unused]] void* p, [[maybe_unused]] std::size_t bytes) noexcept {
#ifdef TAVEX_JSON_BLOCKS_POISONED
    ASAN_UNPOISON_MEMORY_REGION(p, bytes);
#endif
}
// The link of a kept block, read where the block is poisoned.
inline Block* nextOf(Block* b) noexcept {
    unpoison(b, sizeof(Block));
    Block* next = b->next;
    poison(b, sizeof(Block));
    return next;
}
enum class State : unsigned char { Unused, Live, Gone };
struct Cache {
    Block* heads[kClasses];
    std::size_t keptBytes;
    State state;
};
inline thread_local constinit Cache cache{};

// Starts the calling thread's list (so that it is returned when the thread ends); false once the
// thread's list has been returned.
bool startCache() noexcept;

inline void* take(std::size_t bytes) {
#ifndef TAVEX_JSON_BLOCKS_FROM_HEAP
    if (bytes - 1 < kClasses * kGrain) {
        const std::size_t k = (bytes - 1) / kGrain;
        Cache& c = cache;
        if (Block* b = c.heads[k]) {
            c.heads[k] = nextOf(b);
            c.keptBytes -= (k + 1) * kGrain;
            unpoison(b, bytes);
            return b;
        }
        void* p = ::operator new((k + 1) * kGrain);
        // The rounding is not the caller's: past `bytes` is out of bounds, as on the heap.
        poison(p, (k + 1) * kGrain);
        unpoison(p, bytes);
        return p;
    }
#endif
    return ::operator new(bytes);
}

inline void give(void* p, std::size_t bytes) noexcept {
#ifndef TAVEX_JSON_BLOCKS_FROM_HEAP
    if (bytes - 1 < kClasses * kGrain) {
        const std::size_t k = (bytes - 1) / kGrain;
        const std::size_t size = (k + 1) * kGrain;
        Cache& c = cache;
        if (c.keptBytes + size <= kKeptBytes && (c.state == State::Live || startCache())) {
            unpoison(p, size);
            auto* b = static_cast<Block*>(p);
            b->next = c.heads[k];
            poison(b, size);
            c.heads[k] = b;
            c.keptBytes += size;
            return;
        }
        unpoison(p, size);
        ::operator delete(p);
        return;
    }
#endif
    ::operator delete(p);
}

} // namespace jsonblocks

template <class T>
struct JsonAllocator {
    using value_type = T;
    JsonAllocator() noexcept = default;
    template <class U>
    JsonAllocator(const JsonAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        if (n > std::size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(jsonblocks::take(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { jsonblocks::give(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const JsonAllocator<U>&) const noexcept {
        return true;
    }
};

template <class Key, class Value, class /*library's comparator*/, class Allocator>
using JsonObjectMap = std::map<Key, Value, JsonKeyLess, Allocator>;

using Json = nlohmann::basic_json<JsonObjectMap, std::vector, std::string, bool, std::int64_t, std::uint64_t,
                                  double, JsonAllocator>;

} // namespace platform
