// Keeps the memory of a program that plays one item after another level. The engine starts new
// threads for every item it opens (demuxer, decoders, audio output); glibc's allocator gives
// threads that allocate at the same time arenas of their own, up to eight per core, and keeps the
// pages they freed, so each item played used to leave megabytes behind in arenas nobody used again.
#pragma once

namespace platform::media {

class EngineMemory {
  public:
    // At most this many allocator arenas in the process.
    static constexpr int kArenaLimit = 2;

    // Caps the allocator's arenas. Call first thing in main, before other threads start: glibc
    // fixes its limit once a ninth arena exists. Safe to call more than once.
    static void limitArenas();
    // Hands memory freed in every arena back to the system: after an item ends and after an
    // engine closes, when its threads have let go of their buffers.
    static void releaseFreed();
};

} // namespace platform::media
