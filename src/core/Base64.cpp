#include "core/Base64.h"

#include <array>
#include <cstdint>

#include <nettle/base64.h>

namespace {

// The value of each alphabet character; every other byte maps to kInvalid.
constexpr std::uint8_t kInvalid = 0x80;
constexpr std::array<std::uint8_t, 256> kValues = [] {
    std::array<std::uint8_t, 256> values{};
    values.fill(kInvalid);
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::uint8_t i = 0; i < 64; ++i)
        values[static_cast<unsigned char>(alphabet[i])] = i;
    return values;
}();

} // namespace

std::string Base64::encode(std::string_view bytes) {
    std::string out(BASE64_ENCODE_RAW_LENGTH(bytes.size()), '\0');
    base64_encode_raw(reinterpret_cast<char*>(out.data()), bytes.size(),
                      reinterpret_cast<const uint8_t*>(bytes.data()));
    return out;
}

std::optional<std::string> Base64::decodeStrict(std::string_view text) {
    std::string out;
    if (!decodeStrict(text, out)) return std::nullopt;
    return out;
}

bool Base64::decodeStrict(std::string_view text, std::string& out) {
    // Decoding and checking happen in one pass: library decoders skip white space and tolerate odd
    // padding, and checking before them doubled the time of every reply.
    std::size_t dataLen = text.size();
    while (dataLen > 0 && text[dataLen - 1] == '=')
        --dataLen;
    const std::size_t padLen = text.size() - dataLen;
    const std::size_t rest = dataLen % 4;
    if (rest == 1) return false; // six bits cannot make a byte
    if (padLen != 0 && (rest == 0 || padLen != 4 - rest)) return false;

    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t quads = dataLen / 4;
    out.resize(quads * 3 + (rest == 0 ? 0 : rest - 1));
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    for (std::size_t q = 0; q < quads; ++q, in += 4, o += 3) {
        const std::uint32_t a = kValues[in[0]], b = kValues[in[1]], c = kValues[in[2]], d = kValues[in[3]];
        if ((a | b | c | d) & kInvalid) return false;
        const std::uint32_t bits = a << 18 | b << 12 | c << 6 | d;
        o[0] = static_cast<unsigned char>(bits >> 16);
        o[1] = static_cast<unsigned char>(bits >> 8);
        o[2] = static_cast<unsigned char>(bits);
    }
    if (rest == 0) return true;

    // Two or three characters left: one or two bytes, and the bits after them must be zero, or
    // the text has no single meaning.
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < rest; ++i) {
        const std::uint32_t v = kValues[in[i]];
        if (v & kInvalid) return false;
        bits = bits << 6 | v;
    }
    if (rest == 2) {
        if (bits & 0x0f) return false;
        o[0] = static_cast<unsigned char>(bits >> 4);
    } else {
        if (bits & 0x03) return false;
        o[0] = static_cast<unsigned char>(bits >> 10);
        o[1] = static_cast<unsigned char>(bits >> 2);
    }
    return true;
}
