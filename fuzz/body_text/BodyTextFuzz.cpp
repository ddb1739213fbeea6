// Reading an answer body as text by the charset its Content-Type names. The input's first line is
// the Content-Type value, the rest the body.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Expect.h"
#include "platform/net/HttpRequestImpl.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t lineEnd = input.find('\n');
    const std::string contentType(input.substr(0, lineEnd));
    const std::string body(lineEnd == std::string_view::npos ? std::string_view() : input.substr(lineEnd + 1));

    const auto text = platform::net::decodeBodyText(body, contentType);
    // Whatever the charset, a body read as text is UTF-8; without a charset every byte reads.
    if (text) FUZZ_EXPECT(isUtf8(*text));
    std::string lowered(contentType);
    for (char& c : lowered)
        c = g_ascii_tolower(c);
    if (lowered.find("charset") == std::string::npos) FUZZ_EXPECT(text.has_value());
    return 0;
}
