#include "core/Base64.h"
#include "core/MD5.h"
#include "core/NSString_DES.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace {

const std::string kKey = "k#w71!pz";

TEST(MD5Test, Rfc1321Suite) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [text, digest] : cases)
        EXPECT_EQ(MD5::MD5Hash(text), digest) << '"' << text << '"';
}

TEST(MD5Test, DigestsEveryUtf8ByteOfChineseText) {
    // Same first character, different second: a digest of one byte per character would collide.
    const std::string a = "第一集电视剧";
    const std::string b = "第一集电视机";
    EXPECT_NE(MD5::MD5Hash(a), MD5::MD5Hash(b));
}

TEST(MD5Test, FileDigestMatchesTextDigestAcrossBlocks) {
    auto path = std::filesystem::temp_directory_path() / ("md5test-" + std::to_string(::getpid()));
    std::string content(10000, 'x'); // more than two read blocks
    content += "tail";
    std::ofstream(path, std::ios::binary) << content;
    EXPECT_EQ(MD5::stringWithMD5OfFile(path.string()), MD5::MD5Hash(content));
    std::filesystem::remove(path);
    EXPECT_EQ(MD5::stringWithMD5OfFile(path.string()), std::nullopt);
    EXPECT_EQ(MD5::stringWithMD5OfFile(std::filesystem::temp_directory_path().string()), std::nullopt);
}

TEST(Base64Test, EncodesWithPadding) {
    EXPECT_EQ(Base64::encode(""), "");
    EXPECT_EQ(Base64::encode("f"), "Zg==");
    EXPECT_EQ(Base64::encode("fo"), "Zm8=");
    EXPECT_EQ(Base64::encode("foo"), "Zm9v");
    EXPECT_EQ(Base64::encode(std::string("\xfb\xff", 2)), "+/8=");
}

TEST(Base64Test, StrictDecoding) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"", std::string()},
        {"Zm9v", "foo"},
        {"Zm8=", "fo"},
        {"Zg==", "f"},
        {"Zm8", "fo"},          // padding may be missing...
        {"Zg", "f"},            // ...when the leftover bits are zero
        {"Zm9=", std::nullopt}, // non-zero leftover bits
        {"Zh", std::nullopt},
        {"Zh==", std::nullopt},
        {"Z", std::nullopt},        // a lone final character
        {"Zg=", std::nullopt},      // padding that is too short
        {"Zm9v====", std::nullopt}, // padding where none belongs
        {"Zg===", std::nullopt},
        {"Zg==Zm9v", std::nullopt},   // alphabet after "="
        {"Zm9v\nZm9v", std::nullopt}, // line break
        {" Zm9v", std::nullopt},      // surrounding spaces
        {"Zm9v ", std::nullopt},
        {"Zm-v", std::nullopt}, // URL-safe alphabet is not this alphabet
        {"Zm9v\r\n", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(Base64::decodeStrict(text), expected) << '"' << text << '"';
}

TEST(DESTest, KnownAnswers) {
    EXPECT_EQ(NSString_DES::encryptUseDESWithkey("", kKey), "t6i90bj7ddg=");
    EXPECT_EQ(NSString_DES::encryptUseDESWithkey(R"({"status":200,"data":"ok"})", kKey),
              "BGN8IIfD9tc6ZC8cX0e09m7noW2wBh5mZXZg53jJYiA=");
    EXPECT_EQ(NSString_DES::decryptUseDESWithkey("BGN8IIfD9tc6ZC8cX0e09m7noW2wBh5mZXZg53jJYiA=", kKey),
              R"({"status":200,"data":"ok"})");
    EXPECT_EQ(NSString_DES::decryptUseDESWithkey("t6i90bj7ddg=", kKey), "");
}

TEST(DESTest, RoundTripsTextOfEveryPaddingLength) {
    std::string text;
    for (int n = 0; n <= 17; ++n) {
        auto enc = NSString_DES::encryptUseDESWithkey(text, kKey);
        ASSERT_TRUE(enc);
        EXPECT_EQ(Base64::decodeStrict(*enc)->size(), (text.size() / 8 + 1) * 8);
        EXPECT_EQ(NSString_DES::decryptUseDESWithkey(*enc, kKey), text);
        text += n % 2 ? "集" : "a";
    }
}

TEST(DESTest, OutputAreaLimit) {
    testing::internal::CaptureStderr();
    auto fits = NSString_DES::encryptUseDESWithkey(std::string(204799, 'a'), kKey);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(fits);
    EXPECT_EQ(Base64::decodeStrict(*fits)->size(), 204800u);
    EXPECT_EQ(NSString_DES::decryptUseDESWithkey(*fits, kKey), std::string(204799, 'a'));

    testing::internal::CaptureStderr();
    EXPECT_EQ(NSString_DES::encryptUseDESWithkey(std::string(204800, 'a'), kKey), std::nullopt);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "DES加密失败\n");

    // A ciphertext above the area is refused even when it is otherwise well formed.
    auto big = *Base64::decodeStrict(*fits);
    big += big.substr(0, 8);
    testing::internal::CaptureStderr();
    EXPECT_EQ(NSString_DES::decryptUseDESWithkey(Base64::encode(big), kKey), std::nullopt);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(DESTest, DecipherFailures) {
    const std::string good = *NSString_DES::encryptUseDESWithkey("hello world", kKey);
    const std::string cipher = *Base64::decodeStrict(good);

    // Text that is not Base64 decodes to no ciphertext, which deciphers to the empty text.
    EXPECT_EQ(NSString_DES::decryptUseDESWithkey(" " + good, kKey), "");
    EXPECT_EQ(NSString_DES::decryptUseDESWithkey(good.substr(0, 8) + "\n" + good.substr(8), kKey), "");
    EXPECT_EQ(NSString_DES::decryptUseDESWithkey(std::string(300000, '!'), kKey),
              ""); // longer than any ciphertext
    // Not whole blocks.
    EXPECT_EQ(NSString_DES::decryptUseDESWithkey(Base64::encode(cipher.substr(0, 12)), kKey), std::nullopt);
    // Wrong key: the padding of the last block does not check out.
    EXPECT_EQ(NSString_DES::decryptUseDESWithkey(good, "otherkey"), std::nullopt);

    // Plaintext that is not UTF-8, enciphered with the right key, gives nothing.
    auto notUtf8 = NSString_DES::encryptUseDESWithkey("\xff\xfe\x80 bytes", kKey);
    ASSERT_TRUE(notUtf8);
    testing::internal::CaptureStderr();
    EXPECT_EQ(NSString_DES::decryptUseDESWithkey(*notUtf8, kKey), std::nullopt);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

} // namespace
