// Base64 of RFC 4648 (standard alphabet, "=" padding, no line breaks), with a strict decoder:
// the reply envelope must be refused when it carries white space or stray characters.
#pragma once
#include <optional>
#include <string>
#include <string_view>

class Base64 {
  public:
    // The padded Base64 text of the bytes, on one line.
    static std::string encode(std::string_view bytes);

    // The bytes of a strict Base64 text: only alphabet characters, then optional "=" padding to a
    // multiple of four. Missing padding is accepted when the leftover bits are zero. Anything else
    // (white space, a character after "=", a lone final character, non-zero leftover bits) gives
    // nothing. The empty text decodes to no bytes.
    static std::optional<std::string> decodeStrict(std::string_view text);
    // The same into `out`, reusing its capacity; false (with `out` unspecified) for text that is
    // not strict Base64.
    static bool decodeStrict(std::string_view text, std::string& out);
};
