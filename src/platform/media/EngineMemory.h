// Keeps the memory of a program that plays one item after another level. The engine starts new
// threads for every item it opens (demuxer, decoders, audio output); glibc's allocator gives
// threads that allocate at the same time arenas of their own, up to eight per core, and keeps the
// pages they freed, so each item played used to leave megabytes behind in arenas nobody used again.
// Large blocks (frames, packets, buffers of a segment) are a second way: glibc raises the size from
// which it maps a block of its own each time such a block is freed, and larger blocks then come
// from the arenas, where they stay resident and scattered after the item that used them is gone.
#pragma once

namespace platform::media {

class EngineMemory {
  public:
    // At most this many allocator arenas in the process.
    static constexpr int kArenaLimit = 2;
    // Blocks of this size and larger are always mapped on their own and unmapped when freed (the
    // allocator's own starting value, kept from moving).
    static constexpr int kMapThreshold = 128 * 1024;

    // Caps the allocator's arenas and fixes the size from which blocks are mapped. Call first
    // thing in main, before other threads start: glibc fixes its arena limit once a ninth arena
    // exists. Safe to call more than once.
    static void limitHeap();
    // Hands memory freed in every arena back to the system: after an item ends and after an
    // engine closes, when its threads have let go of their buffers.
    static void releaseFreed();
};

} // namespace platform::media
