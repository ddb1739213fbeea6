#include "core/NSString_DES.h"

#include "core/Base64.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <glib.h>
#include <nettle/des.h>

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

std::optional<std::string> NSString_DES::decryptUseDESWithkey(std::string_view text, std::string_view key) {
    std::string block = Base64::decodeStrict(text).value_or(std::string());
    if (block.empty()) return std::string();
    if (block.size() > kOutputArea || block.size() % DES_BLOCK_SIZE != 0) return std::nullopt;

    des_ctx ctx;
    setKey(ctx, key);
    auto* data = reinterpret_cast<uint8_t*>(block.data());
    des_decrypt(&ctx, block.size(), data, data);

    const size_t padding = data[block.size() - 1];
    if (padding < 1 || padding > DES_BLOCK_SIZE) return std::nullopt;
    for (size_t i = block.size() - padding; i < block.size(); ++i)
        if (data[i] != padding) return std::nullopt;
    block.resize(block.size() - padding);

    if (!g_utf8_validate_len(block.data(), block.size(), nullptr)) return std::nullopt;
    return block;
}
