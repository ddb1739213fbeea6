#include "platform/media/EngineMemory.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>

using platform::media::EngineMemory;

namespace {

void* touched(std::size_t size) {
    void* p = std::malloc(size);
    std::memset(p, 1, size);
    asm volatile("" : : "r"(p) : "memory"); // the block must exist
    return p;
}

// After a large mapped block is freed, glibc would take blocks up to its size from the arenas,
// where they stay resident once freed; with the heap limited they are mapped and unmapped.
TEST(EngineMemory, LargeBlocksStayMappedAfterALargerOneIsFreed) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator stands in for glibc's";
#endif
    EngineMemory::limitHeap();
    std::free(touched(8 << 20));
    const std::size_t mappedBefore = mallinfo2().hblkhd;
    void* block = touched(1 << 20);
    EXPECT_GE(mallinfo2().hblkhd, mappedBefore + (1 << 20));
    std::free(block);
    EXPECT_EQ(mallinfo2().hblkhd, mappedBefore);
}

} // namespace
