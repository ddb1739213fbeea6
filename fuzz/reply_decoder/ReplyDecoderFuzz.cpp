// Decoding of an operator's reply: strict Base64, DES-ECB with its padding and area limit, the
// UTF-8 check, JSON and the envelope fill. The first byte says what the rest is: even, a body as
// it arrives over the network; odd, the plain text of a reply, enciphered here first so that the
// JSON and envelope steps see inputs that random ciphertext would almost never reach.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Expect.h"
#include "core/ApiResponse.h"
#include "core/Base64.h"
#include "core/NSString_DES.h"
#include "platform/foundation/Settings.h"

namespace {

// The client's steps for a deciphered reply: decipher, parse, fill the envelope, read it back.
void decodeEnvelope(std::string_view body, const std::string& key) {
    const auto plain = NSString_DES::decryptUseDESWithkey(body, key);
    if (!plain) return;
    const auto object = platform::Json::parse(*plain, nullptr, false);
    if (!object.is_object()) return;
    ApiResponse response;
    response.fillFromDictionary(object);
    (void)response.toDictionary().dump();
}

void arrivedBody(std::string_view body, const std::string& key) {
    // Whatever the strict decoder accepts is the canonical text, give or take missing padding.
    const auto bytes = Base64::decodeStrict(body);
    std::string canonical;
    if (bytes) {
        canonical = Base64::encode(*bytes);
        FUZZ_EXPECT(canonical.size() >= body.size() && canonical.size() - body.size() <= 2);
        FUZZ_EXPECT(canonical.compare(0, body.size(), body) == 0);
        FUZZ_EXPECT(canonical.find_first_not_of('=', body.size()) == std::string::npos);
    }
    // A reply that deciphers is valid UTF-8 and enciphers back to the very same ciphertext.
    const auto plain = NSString_DES::decryptUseDESWithkey(body, key);
    if (plain && !plain->empty()) {
        FUZZ_EXPECT(bytes.has_value());
        FUZZ_EXPECT(isUtf8(*plain));
        FUZZ_EXPECT(NSString_DES::encryptUseDESWithkey(*plain, key) == canonical);
    }
    decodeEnvelope(body, key);
}

void plainReply(std::string_view text, const std::string& key) {
    const auto body = NSString_DES::encryptUseDESWithkey(text, key);
    FUZZ_EXPECT(body.has_value() == (text.size() / 8 * 8 + 8 <= NSString_DES::kOutputArea));
    if (!body) return;
    // Every plain text that fits comes back whole when it is UTF-8 (NUL is a character like any
    // other), and is refused when it is not.
    const auto back = NSString_DES::decryptUseDESWithkey(*body, key);
    if (isUtf8(text))
        FUZZ_EXPECT(back && *back == text);
    else
        FUZZ_EXPECT(!back);
    decodeEnvelope(*body, key);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const std::string key = platform::Settings::envelopeKey();
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 0)
        arrivedBody(rest, key);
    else
        plainReply(rest, key);
    return 0;
}
