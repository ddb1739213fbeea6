/*
 * Tests JSON parsing and reply decoding by their results alone. JsonReader::parse gives an
 * optional value that is empty for rejected text. ReplyDecoder::decode turns a body, deciphered
 * with a key when asked, into an outcome and an envelope. The helper nested builds deep text so
 * that both the plain reader and the path taken for numbers past 64 bits are checked against a
 * 512-level cap. Each test is a table of inputs and expected results, run in a loop that reports
 * the input on failure.
 */
#include "core/JsonReader.h"
#include "core/NSString_DES.h"
#include "core/ReplyDecoder.h"

#include <gtest/gtest.h>

using json = platform::Json;

namespace {

// Shared key for enciphering test bodies and for decoding them; the wrong-key case expects any
// other key to give no readable text.
const std::string kKey = "k#w71!pz";

// `levels` arrays, or objects under the key "a", one inside the other, around `core`.
std::string nested(std::size_t levels, bool objects = false, const std::string& core = "") {
    std::string text;
    // An object level adds six characters, the five of the opening and one closing brace, so this
    // reserves enough for objects; arrays need only two per level.
    text.reserve(levels * 6 + core.size());
    for (std::size_t i = 0; i < levels; ++i)
        text += objects ? R"({"a":)" : "[";
    // An object needs a value after its key, so an empty core becomes 1 there; arrays keep the
    // empty core, so nested(2) is "[[]]".
    text += core.empty() && objects ? "1" : core;
    for (std::size_t i = 0; i < levels; ++i)
        text += objects ? "}" : "]";
    return text;
}

TEST(JsonReaderTest, NestingIsCappedAt512Levels) {
    // A number beyond 64 bits sends the text down the second reader, which must cap it as well.
    const std::string bigNumber = "123456789012345678901234";
    struct Case {
        std::string text;
        bool accepted;
    };
    // nested(511) around "[bigNumber]" makes 512 levels, the cap, and is accepted, while one more
    // is rejected; putting the number first sends the whole 513-level text through the second
    // reader, and 300000 levels must be rejected like any other excess.
    const Case cases[] = {
        {nested(512), true},
        {nested(513), false},
        {nested(512, true), true},
        {nested(513, true), false},
        {nested(511, false, "[" + bigNumber + "]"), true},
        {nested(512, false, "[" + bigNumber + "]"), false},
        {"[" + bigNumber + "," + nested(512) + "]", false},
        {nested(300000), false},
        {nested(300000, true), false},
        {"[" + bigNumber + "," + nested(300000) + "]", false},
    };
    // Only the first 40 characters and the length are printed, since the deep texts run to
    // hundreds of thousands of characters.
    for (const auto& c : cases)
        EXPECT_EQ(JsonReader::parse(c.text).has_value(), c.accepted)
            << c.text.substr(0, 40) << " " << c.text.size();
}

TEST(JsonReaderTest, ValuesAsNlohmannReadsThem) {
    struct Case {
        std::string text;
        std::optional<json> value;
    };
    // The largest 64-bit unsigned value fits exactly, a longer integer becomes the nearest double,
    // and each of the following gives no value: a number no double holds, empty text, a trailing
    // comma, trailing text, invalid UTF-8 and a lone surrogate escape.
    const Case cases[] = {
        {R"({"b":[1,-2,2.5,"字",true,null],"a":{}})",
         json{{"a", json::object()}, {"b", {1, -2, 2.5, "字", true, nullptr}}}},
        {R"({"k":1,"k":2})", json{{"k", 2}}}, // a repeated key keeps its last value
        {"18446744073709551615", json(18446744073709551615ull)},
        {"123456789012345678901234", json(1.2345678901234568e23)},
        {"\"text\"", json("text")},
        {"1e400", std::nullopt},
        {"", std::nullopt},
        {"[1,]", std::nullopt},
        {"{} x", std::nullopt},
        {"\"\xff\"", std::nullopt},
        {R"("\ud800")", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JsonReader::parse(c.text), c.value) << c.text;
    // Non-negative integers are unsigned, as in nlohmann's own reading.
    EXPECT_TRUE(JsonReader::parse("[7]")->at(0).is_number_unsigned());
    EXPECT_TRUE(JsonReader::parse("[-7]")->at(0).is_number_integer());
}

TEST(ReplyDecoderTest, OutcomesOfEncipheredAndPlainBodies) {
    using Outcome = ReplyDecoder::Outcome;
    // 600 array levels under data pass the 512 cap, so the whole body reads as no object even
    // though its outer braces form one.
    const std::string deep = R"({"status":200,"data":)" + nested(600) + "}";
    struct Case {
        const char* name;
        std::string body;
        bool decipher;
        Outcome outcome;
    };
    // NoText comes from deciphering that fails, with the wrong key or with bytes that are not
    // UTF-8, while the "<html>" body, which is not base64, still counts as text and gives
    // NotObject.
    const Case cases[] = {
        {"object", *NSString_DES::encryptUseDESWithkey(R"({"status":200,"data":[1]})", kKey), true,
         Outcome::Object},
        {"array", *NSString_DES::encryptUseDESWithkey("[1]", kKey), true, Outcome::NotObject},
        {"not base64", "<html>", true, Outcome::NotObject},
        {"wrong key", *NSString_DES::encryptUseDESWithkey("{}", "otherkey"), true, Outcome::NoText},
        {"not utf-8", *NSString_DES::encryptUseDESWithkey("{\"a\":\"\xff\"}", kKey), true, Outcome::NoText},
        {"deep enciphered", *NSString_DES::encryptUseDESWithkey(deep, kKey), true, Outcome::NotObject},
        {"plain", R"({"status":"200","data":{"x":"y"}})", false, Outcome::Object},
        {"deep plain", R"({"status":200,"data":)" + nested(400000) + "}", false, Outcome::NotObject},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto reply = ReplyDecoder::decode(c.body, c.decipher, kKey);
        EXPECT_EQ(reply.outcome, c.outcome);
        // An envelope exists for every outcome except NoText, and for NotObject it carries status
        // 0 and no data.
        EXPECT_EQ(reply.envelope == nullptr, c.outcome == Outcome::NoText);
        if (c.outcome == Outcome::NotObject) {
            EXPECT_EQ(reply.envelope->status(), 0u);
            EXPECT_EQ(reply.envelope->data(), std::nullopt);
        }
    }
    // A status given as the text "200" is read as the number 200.
    auto plain = ReplyDecoder::decode(R"({"status":"200","data":{"x":"y"},"requestKey":"k"})", false, kKey);
    EXPECT_EQ(plain.envelope->status(), 200u);
    EXPECT_EQ(plain.envelope->data(), json({{"x", "y"}}));
    EXPECT_EQ(plain.envelope->requestKey(), "k");
}

} // namespace
