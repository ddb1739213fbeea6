/*
 * Computes MD5 digests through nettle: the text and the file variants each feed bytes into a fresh
 * context, and hexDigest finishes that context into lowercase hexadecimal text.
 */
#include "core/MD5.h"

#include <cstdio>
#include <memory>

#include <nettle/md5.h>

namespace {

std::string hexDigest(md5_ctx& ctx) {
    uint8_t digest[MD5_DIGEST_SIZE];
    md5_digest(&ctx, sizeof digest, digest);
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * MD5_DIGEST_SIZE);
    // Each byte gives two digits, high nibble first, so the 16-byte digest becomes 32 characters;
    // byte 0xa5 gives "a5".
    for (uint8_t b : digest) {
        out.push_back(hex[b >> 4]);
        out.push_back(hex[b & 0x0f]);
    }
    return out;
}

} // namespace

std::string MD5::MD5Hash(std::string_view text) {
    md5_ctx ctx;
    md5_init(&ctx);
    md5_update(&ctx, text.size(), reinterpret_cast<const uint8_t*>(text.data()));
    return hexDigest(ctx);
}

std::optional<std::string> MD5::stringWithMD5OfFile(const std::string& path) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return std::nullopt;
    md5_ctx ctx;
    md5_init(&ctx);
    uint8_t block[4096];
    for (;;) {
        // Reads in 4096-byte blocks; a count of zero means end of file or a read error, told apart
        // just after the loop.
        size_t n = std::fread(block, 1, sizeof block, file.get());
        if (n == 0) break;
        md5_update(&ctx, n, block);
    }
    // A folder opens on Linux but cannot be read; it has no digest.
    if (std::ferror(file.get())) return std::nullopt;
    return hexDigest(ctx);
}
