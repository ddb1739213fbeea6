#include "core/NSString_DES.h"

#include "core/Base64.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <nettle/des.h>
#include <simdjson.h>

namespace {

void setKey(des_ctx& ctx, std::string_view key) {
    // Short keys are filled with zero bytes; the parity bits are ignored.
    uint8_t bytes[DES_KEY_SIZE] = {};
    std::memcpy(bytes, key.data(), std::min(key.size(), sizeof bytes));
    des_set_key(&ctx, bytes);
}

} // namespace

std::optional<std::string> NSString_DES::encryptUseDESWithkey(std::string_view text, std::string_view key) {
    const size_t padding = DES_BLOCK_SIZE - text.size() % DES_BLOCK_SIZE;
    const size_t length = text.size() + padding;
    if (length > kOutputArea) {
        std::fprintf(stderr, "DES加密失败\n");
        return std::nullopt;
    }
    std::string block(text);
    block.append(padding, static_cast<char>(padding));

    des_ctx ctx;
    setKey(ctx, key);
    auto* data = reinterpret_cast<uint8_t*>(block.data());
    des_encrypt(&ctx, length, data, data); // ECB: every block on its own
    return Base64::encode(block);
}

bool NSString_DES::decryptBytes(std::string_view text, std::string_view key, std::string& out) {
    // Text too long for the area is refused without growing `out`, whose capacity callers keep.
    if (text.size() > (kOutputArea + 2) / 3 * 4) {
        std::string scratch;
        if (Base64::decodeStrict(text, scratch)) return false;
        out.clear();
        return true; // not Base64: no ciphertext
    }
    if (!Base64::decodeStrict(text, out)) out.clear(); // text that is not Base64 is no ciphertext
    if (out.empty()) return true;
    if (out.size() > kOutputArea || out.size() % DES_BLOCK_SIZE != 0) return false;

    des_ctx ctx;
    setKey(ctx, key);
    auto* data = reinterpret_cast<uint8_t*>(out.data());
    des_decrypt(&ctx, out.size(), data, data);

    const size_t padding = data[out.size() - 1];
    if (padding < 1 || padding > DES_BLOCK_SIZE) return false;
    for (size_t i = out.size() - padding; i < out.size(); ++i)
        if (data[i] != padding) return false;
    out.resize(out.size() - padding);
    return true;
}

std::optional<std::string> NSString_DES::decryptUseDESWithkey(std::string_view text, std::string_view key) {
    std::string plain;
    if (!decryptBytes(text, key, plain) || !simdjson::validate_utf8(plain)) return std::nullopt;
    return plain;
}
