// DES text cipher shared with the operator's scripts: DES-ECB with PKCS#7 padding, carried as
// Base64 text. Replies and enciphered request values are limited to one 204,800-byte area.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

class NSString_DES {
  public:
    // Largest ciphertext, in bytes, that either direction handles.
    static constexpr std::size_t kOutputArea = 204800;

    // The Base64 text of the ciphertext of the text's bytes under the first 8 bytes of the key.
    // Fails (nothing, with the console line "DES加密失败") when the ciphertext would not fit.
    static std::optional<std::string> encryptUseDESWithkey(std::string_view text, std::string_view key);

    // The plaintext of a strict Base64 ciphertext text, when it is valid UTF-8. Text that is not
    // Base64 decodes to no ciphertext, which deciphers to the empty text. Failures give nothing,
    // silently.
    static std::optional<std::string> decryptUseDESWithkey(std::string_view text, std::string_view key);

    // The same into `out` (its capacity reused), without the UTF-8 check, for a reader that checks
    // the text itself; false on failure, with `out` unspecified.
    static bool decryptBytes(std::string_view text, std::string_view key, std::string& out);
};
