// Finds the end of a request's header in bytes that arrive in pieces, at a cost linear in the
// header's length however a client slices it: each piece is searched once, together with the up to
// three bytes before it that may begin a blank line split across reads, and never beyond the cap,
// so that a header longer than the cap is refused whether or not its end came in the same read.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform::server {

class HeaderReader {
  public:
    enum class State {
        Partial,  // no end yet, and room for more
        Complete, // end() is just past the blank line
        TooLarge, // the header cannot end within the cap
    };
    explicit HeaderReader(size_t maxHeader) : max_(maxHeader) {}

    // Looks at what `input` gained since the last call. `input` holds the header from its start and
    // only grows between calls, until reset().
    State advance(std::string_view input);
    // For a further header at the start of the input (what was left after the last one was taken).
    void reset() { from_ = end_ = 0; }
    size_t end() const { return end_; }
    // The bytes looked at so far, every call together: at most what arrived plus three a call.
    uint64_t scanned() const { return scanned_; }

  private:
    size_t max_;
    size_t from_ = 0; // searched up to here
    size_t end_ = 0;
    uint64_t scanned_ = 0;
};

} // namespace platform::server
