// Reads JSON text that comes from outside (operator replies, stored files) into the program's
// JSON values. The text must be UTF-8 and nest objects and arrays at most kMaxDepth levels deep:
// deeper text counts as no JSON at all, so that nothing which later copies, compares or prints a
// value can recurse off the end of the stack.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Json.h"

class JsonReader {
  public:
    static constexpr std::size_t kMaxDepth = 512;
    // Spare bytes after the text that let the fast parser read it in place (see parsePadded).
    static constexpr std::size_t kPadding = 64;

    // The one JSON value of the text, or nothing (bad syntax, not UTF-8, too deep).
    static std::optional<platform::Json> parse(std::string_view text);
    // The same; the text is read where it stands when the string has kPadding bytes of spare
    // capacity, and copied first otherwise.
    static std::optional<platform::Json> parsePadded(const std::string& buffer);
};
