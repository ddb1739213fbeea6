#include "platform/server/HeaderReader.h"

#include <algorithm>

namespace platform::server {

HeaderReader::State HeaderReader::advance(std::string_view input) {
    if (end_ > 0) return State::Complete;
    // The cap first: a header ends within it or not at all.
    const size_t limit = std::min(input.size(), max_);
    const size_t start = from_ >= 3 ? from_ - 3 : 0;
    if (limit > start) {
        scanned_ += limit - start;
        const size_t at = input.substr(start, limit - start).find("\r\n\r\n");
        if (at != std::string_view::npos) {
            end_ = start + at + 4;
            return State::Complete;
        }
        from_ = limit;
    }
    return input.size() >= max_ ? State::TooLarge : State::Partial;
}

} // namespace platform::server
