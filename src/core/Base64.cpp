#include "core/Base64.h"

#include <nettle/base64.h>

namespace {

int alphabetValue(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

} // namespace

std::string Base64::encode(std::string_view bytes) {
    std::string out(BASE64_ENCODE_RAW_LENGTH(bytes.size()), '\0');
    base64_encode_raw(reinterpret_cast<char*>(out.data()), bytes.size(),
                      reinterpret_cast<const uint8_t*>(bytes.data()));
    return out;
}

std::optional<std::string> Base64::decodeStrict(std::string_view text) {
    // nettle's decoder skips white space and tolerates odd padding, so the strict rules are checked
    // here first and the library only decodes text that is already known to be well formed.
    size_t dataLen = 0;
    while (dataLen < text.size() && alphabetValue(text[dataLen]) >= 0)
        ++dataLen;
    size_t padLen = text.size() - dataLen;
    for (size_t i = dataLen; i < text.size(); ++i)
        if (text[i] != '=') return std::nullopt;

    const size_t rest = dataLen % 4;
    if (rest == 1) return std::nullopt; // six bits cannot make a byte
    if (padLen != 0 && (rest == 0 || padLen != 4 - rest)) return std::nullopt;

    // The bits after the last whole byte must be zero, or the text has no single meaning.
    if (rest == 2 && (alphabetValue(text[dataLen - 1]) & 0x0f) != 0) return std::nullopt;
    if (rest == 3 && (alphabetValue(text[dataLen - 1]) & 0x03) != 0) return std::nullopt;

    std::string out(BASE64_DECODE_LENGTH(dataLen), '\0');
    base64_decode_ctx ctx;
    base64_decode_init(&ctx);
    size_t outLen = out.size();
    if (!base64_decode_update(&ctx, &outLen, reinterpret_cast<uint8_t*>(out.data()), dataLen, text.data()))
        return std::nullopt;
    // The final-block check of nettle wants complete quads; the checks above already cover it.
    out.resize(outLen);
    return out;
}
