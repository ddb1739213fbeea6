/*
 * Checks the CommonFunction helpers that draw nothing: the MD5 episode key, which must match
 * whether its parts come as text or numbers, and single-level folder creation that refuses unsafe
 * names. It also covers the size, duration, play-time and elapsed-time texts, the integer check,
 * bounded random numbers and the Wi-Fi and internet checks. Each test stands alone. Only the
 * network test touches shared state: it forces a status on the shared Reachability object and
 * clears it before returning.
 */
#include "core/CommonFunction.h"
#include "core/MD5.h"
#include "platform/foundation/Format.h"
#include "platform/net/Reachability.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The key is the MD5 of id, season and episode joined by underscores, here "123_s1_5". All three
// overloads must produce that same digest.
TEST(CommonFunctionTest, EpisodeKeyIsTheSameForTextAndNumberForms) {
    const std::string key = MD5::MD5Hash("123_s1_5");
    EXPECT_EQ(CommonFunction::m3u8MD5("123", "s1", "5"), key);
    EXPECT_EQ(CommonFunction::m3u8MD5(std::string("123"), std::string("s1"), 5UL), key);
    EXPECT_EQ(CommonFunction::m3u8MD5(123, "s1", std::uint64_t{5}), key);
}

TEST(CommonFunctionTest, SubfoldersAreMadeOnceAndUnsafeNamesRefused) {
    support::TempDir dir;
    auto path = CommonFunction::createSubDocumentDirectory(dir.path(), "title");
    ASSERT_EQ(path, dir.path() + "/title");
    EXPECT_TRUE(fs::is_directory(*path));
    // The folder placed inside lets the second call show that an existing folder is kept as it is
    // and its contents survive, not recreated.
    const std::string marker = *path + "/kept";
    fs::create_directory(marker);
    EXPECT_EQ(CommonFunction::createSubDocumentDirectory(dir.path(), "title"), path);
    EXPECT_TRUE(fs::is_directory(marker));
    // Missing folders above are made too.
    EXPECT_TRUE(fs::is_directory(*CommonFunction::createSubDocumentDirectory(dir.path() + "/a/b", "c")));

    // Refused names are the empty name, dot and dot-dot, anything with a slash, and an embedded
    // NUL byte. The NUL case needs the length-3 constructor, because a C string would end at the
    // NUL.
    for (const std::string& bad :
         std::vector<std::string>{"", ".", "..", "a/b", "../x", std::string("a\0b", 3)}) {
        EXPECT_EQ(CommonFunction::createSubDocumentDirectory(dir.path(), bad), std::nullopt) << bad;
        EXPECT_FALSE(CommonFunction::isSafePathComponent(bad));
    }
    // Three dots form an ordinary name, not a parent reference.
    EXPECT_TRUE(CommonFunction::isSafePathComponent("..."));
    // Proves the refused "../x" created nothing next to the folders made above.
    EXPECT_FALSE(fs::exists(dir.path() + "/a/b/../x"));
}

TEST(CommonFunctionTest, SizeTexts) {
    // Each unit begins at 1024 of the one below: 1023 stays in bytes and 1024 becomes 1.00KB.
    // 1048575 bytes shows 1024.00KB because 1023.999 rounds up at two decimals before the unit
    // changes.
    const std::pair<std::int64_t, const char*> bytes[] = {
        {0, "0.00B"},           {1023, "1023.00B"},     {1024, "1.00KB"},
        {1048575, "1024.00KB"}, {1048576, "1.00MB"},    {1073741823, "1024.00MB"},
        {1073741824, "1.00GB"}, {1610612736, "1.50GB"}, {5368709120, "5.00GB"},
    };
    for (const auto& [n, text] : bytes)
        EXPECT_EQ(CommonFunction::formartFileSize(n), text) << n;
    // The same steps, counted from kilobytes, so 1024 is already 1.00MB.
    const std::pair<std::int32_t, const char*> kilobytes[] = {
        {1023, "1023.00KB"}, {1024, "1.00MB"}, {1536, "1.50MB"}, {1048575, "1024.00MB"}, {1048576, "1.00GB"},
    };
    for (const auto& [n, text] : kilobytes)
        EXPECT_EQ(CommonFunction::formartFileKBSize(n), text) << n;
    // Free space depends on the machine, so only the unit suffix is checked.
    const std::string free = CommonFunction::deviceFreeSpace();
    EXPECT_TRUE(free.ends_with("B")) << free;
}

// Seconds are truncated (59.9 gives 59秒) and minutes never roll into hours (3600 gives 60分0秒).
// 1e12 ends up as 2147483647 seconds, the 32-bit maximum, which is 35791394 minutes and 7 seconds.
TEST(CommonFunctionTest, DurationTexts) {
    const std::pair<double, const char*> cases[] = {
        {59.9, "59秒"}, {61, "1分1秒"}, {3600, "60分0秒"},
        {0, "0秒"},     {60, "1分0秒"}, {1e12, "35791394分7秒"},
    };
    for (const auto& [s, text] : cases)
        EXPECT_EQ(CommonFunction::intervalHuman(s), text) << s;
}

// Below an hour the text is zero-padded mm:ss; from an hour on it is h:mm:ss with unpadded hours.
// Zero, negatives, NaN and minus infinity all give 00:00. Plus infinity is treated as 1e12
// seconds: 277777777 hours, 46 minutes, 40 seconds.
TEST(CommonFunctionTest, PlayTimeTexts) {
    const std::pair<double, const char*> cases[] = {
        {59.9, "00:59"},        {3599.99, "59:59"},  {3600, "1:00:00"},
        {5025, "1:23:45"},      {13 * 3600, "13:00:00"}, // whole hours, not a 12-hour clock
        {25 * 3600 + 61, "25:01:01"},                    // nor a day's 24
        {0, "00:00"},           {-5, "00:00"},       {NAN, "00:00"},
        {-INFINITY, "00:00"},   {INFINITY, "277777777:46:40"},
    };
    for (const auto& [s, text] : cases)
        EXPECT_EQ(CommonFunction::playTimeText(s), text) << s;
}

TEST(CommonFunctionTest, ElapsedTexts) {
    // Builds a past timestamp in the same format intervalSinceNow parses.
    auto ago = [](double seconds) {
        return platform::dateText(platform::epochNow() - seconds, "yyyy-MM-dd HH:mm:ss");
    };
    // Under a minute reads as 刚刚. Minutes, hours and days are truncated: 125 seconds is 2 minutes,
    // and 5400 seconds is 1 hour.
    EXPECT_EQ(CommonFunction::intervalSinceNow(ago(30)), "刚刚");
    EXPECT_EQ(CommonFunction::intervalSinceNow(ago(125)), "2分钟前");
    EXPECT_EQ(CommonFunction::intervalSinceNow(ago(5400)), "1小时前");
    EXPECT_EQ(CommonFunction::intervalSinceNow(ago(3600)), "1小时前");
    EXPECT_EQ(CommonFunction::intervalSinceNow(ago(3 * 86400 + 100)), "3天前");
    // Unparsable: counted from 1970.
    const std::string days = CommonFunction::intervalSinceNow("yesterday");
    // Text that cannot be parsed is counted from 1970, so the result is the whole number of days
    // since then.
    EXPECT_EQ(days, std::to_string(static_cast<long>(platform::epochNow() / 86400)) + "天前");
}

TEST(CommonFunctionTest, PureIntegers) {
    // A leading sign, surrounding spaces and leading zeros are accepted. Empty or blank text, a
    // lone sign, an inner space or any non-digit is rejected.
    for (const char* yes : {"12", "-7", "+3", " 12 ", "007"})
        EXPECT_TRUE(CommonFunction::isPureInt(yes)) << yes;
    for (const char* no : {"12a", "1.5", "", " ", "-", "1 2", "第1集"})
        EXPECT_FALSE(CommonFunction::isPureInt(no)) << no;
}

TEST(CommonFunctionTest, RandomNumbersStayInRange) {
    bool seenLow = false, seenHigh = false;
    // With 2000 draws from ten values, both ends are almost sure to appear. Seeing both shows the
    // range includes its bounds.
    for (int i = 0; i < 2000; ++i) {
        const int n = CommonFunction::randomNumber(1, 10);
        ASSERT_GE(n, 1);
        ASSERT_LE(n, 10);
        seenLow |= n == 1;
        seenHigh |= n == 10;
    }
    EXPECT_TRUE(seenLow && seenHigh);
    EXPECT_EQ(CommonFunction::randomNumber(5, 5), 5);
    // The full 32-bit range wraps to 0 and gives from + r without failing.
    CommonFunction::randomNumber(INT32_MIN, INT32_MAX);
}

TEST(CommonFunctionTest, NetworkTestsFollowReachability) {
    using platform::net::NetworkStatus;
    auto& reach = platform::net::Reachability::shared();
    // A cellular connection counts as internet but not as Wi-Fi; only NotReachable makes both
    // checks false.
    reach.forceStatus(NetworkStatus::ReachableViaWWAN);
    EXPECT_FALSE(CommonFunction::wifiReachable());
    EXPECT_TRUE(CommonFunction::internetReachable());
    reach.forceStatus(NetworkStatus::ReachableViaWiFi);
    EXPECT_TRUE(CommonFunction::wifiReachable());
    EXPECT_TRUE(CommonFunction::internetReachable());
    reach.forceStatus(NetworkStatus::NotReachable);
    EXPECT_FALSE(CommonFunction::wifiReachable());
    EXPECT_FALSE(CommonFunction::internetReachable());
    // Clears the forced status so later tests see the real one.
    reach.clearForcedStatus();
}

} // namespace
