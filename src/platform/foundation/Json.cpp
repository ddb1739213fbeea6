#include "platform/foundation/Json.h"

namespace platform::jsonblocks {

namespace {

// Returns the thread's kept blocks to the heap when the thread ends; blocks freed after that go
// straight to the heap.
struct Release {
    ~Release() {
        for (std::size_t k = 0; k < kClasses; ++k)
            while (Block* b = cache.heads[k]) {
                cache.heads[k] = nextOf(b);
                unpoison(b, (k + 1) * kGrain);
                ::operator delete(b);
            }
        cache.keptBytes = 0;
        cache.state = State::Gone;
    }
};

} // namespace

bool startCache() noexcept {
    if (cache.state == State::Gone) return false;
    static thread_local Release release;
    (void)release;
    cache.state = State::Live;
    return true;
}

} // namespace platform::jsonblocks
