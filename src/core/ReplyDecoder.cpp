#include "core/ReplyDecoder.h"

#include "core/JsonReader.h"
#include "core/NSString_DES.h"

#include <simdjson.h>

namespace {

ReplyDecoder::Reply envelopeOf(std::optional<platform::Json> parsed) {
    auto envelope = std::make_shared<ApiResponse>();
    if (!parsed || !parsed->is_object()) return {ReplyDecoder::Outcome::NotObject, envelope};
    // The payload can be most of the reply: it is moved into the envelope, never copied.
    envelope->fillFromDictionary(std::move(*parsed));
    return {ReplyDecoder::Outcome::Object, envelope};
}

} // namespace

ReplyDecoder::Reply ReplyDecoder::decode(std::string_view body, bool decipher, std::string_view key) {
    if (!decipher) return envelopeOf(JsonReader::parse(body));
    // One buffer per thread holds the plaintext, with room after the largest one so that the JSON
    // reader reads it in place: replies come one after another, and a fresh 200 KB buffer each
    // time costs more than the JSON reading.
    thread_local std::string text = [] {
        std::string buffer;
        buffer.reserve(NSString_DES::kOutputArea + JsonReader::kPadding);
        return buffer;
    }();
    if (!NSString_DES::decryptBytes(body, key, text) || !simdjson::validate_utf8(text))
        return {Outcome::NoText, nullptr};
    return envelopeOf(JsonReader::parsePadded(text));
}
