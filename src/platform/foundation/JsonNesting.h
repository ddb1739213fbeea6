// Measures how deeply JSON text nests before anything parses it: text from outside that nests
// deeper than its reader allows is refused in one linear pass, so no parse or copy goes deep.
#pragma once
#include <string_view>

namespace platform {

// True when no object or array of `text` lies more than `maxDepth` levels deep (brackets inside
// strings do not count). The text need not be valid JSON.
bool jsonNestsWithin(std::string_view text, int maxDepth);

} // namespace platform
