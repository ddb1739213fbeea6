/*
 * Applies the allocator settings through glibc's mallopt and malloc_trim, skipping each one where
 * its macro is absent.
 */
#include "platform/media/EngineMemory.h"

#include <malloc.h>

namespace platform::media {

void EngineMemory::limitHeap() {
#ifdef M_ARENA_MAX
    mallopt(M_ARENA_MAX, kArenaLimit);
#endif
#ifdef M_MMAP_THRESHOLD
    mallopt(M_MMAP_THRESHOLD, kMapThreshold);
#endif
}

void EngineMemory::releaseFreed() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace platform::media
