/*
 * Counts bracket depth in one pass, ignoring string contents, and stops at the first opener past
 * maxDepth: with maxDepth 2, "[[[" fails at its third bracket.
 */
#include "platform/foundation/JsonNesting.h"

namespace platform {

bool jsonNestsWithin(std::string_view text, int maxDepth) {
    int depth = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            // A backslash escapes the next character, so \" does not end the string.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > maxDepth) return false;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return true;
}

} // namespace platform
