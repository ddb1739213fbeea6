/*
 * Tests platform::format, the date helpers and property-list reals. CommaLocale switches the
 * process to a locale with a decimal comma, so the tests can check that output still uses a point;
 * the parsing test fixes the time zone through TZ and clears it at the end.
 */
#include "platform/foundation/Format.h"
#include "platform/foundation/PropertyList.h"
#include "support/TempDir.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>

using platform::dateText;
using platform::format;

namespace {

// Switches the process to a locale whose decimal separator is a comma, making one with localedef
// in a temporary folder when the system has none; restores "C" at the end.
class CommaLocale {
  public:
    CommaLocale() {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"})
            if (activate(name)) return;
        dir_.emplace("tavex-locale");
        std::string out = dir_->file("de_DE.UTF-8");
        std::string cmd = "localedef -i de_DE -f UTF-8 '" + out + "' >/dev/null 2>&1";
        // A nonzero localedef status is accepted when the LC_NUMERIC part was still written;
        // otherwise the constructor returns with active_ false and the test skips.
        if (std::system(cmd.c_str()) != 0 && !std::ifstream(out + "/LC_NUMERIC")) return;
        // LOCPATH makes setlocale look for the built locale in the temporary folder.
        setenv("LOCPATH", dir_->path().c_str(), 1);
        activate("de_DE.UTF-8");
    }
    ~CommaLocale() {
        std::setlocale(LC_ALL, "C");
        if (dir_) unsetenv("LOCPATH");
    }
    bool active() const { return active_; }

  private:
    bool activate(const char* name) {
        if (!std::setlocale(LC_ALL, name)) return false;
        char buf[16];
        // Confirms the locale really changes number output: "1,5" rather than "1.5".
        std::snprintf(buf, sizeof buf, "%.1f", 1.5);
        active_ = std::string(buf) == "1,5";
        return active_;
    }
    std::optional<support::TempDir> dir_;
    bool active_ = false;
};

} // namespace

TEST(FormatTest, NumbersKeepTheDecimalPointUnderACommaLocale) {
    CommaLocale locale;
    if (!locale.active()) GTEST_SKIP() << "no locale with a decimal comma could be set up";
    EXPECT_EQ(format("%.2fMB", 1.5), "1.50MB");
    // 99.95 rounds to 100.0 at one decimal, and %% prints a single percent sign.
    EXPECT_EQ(format("%d/%s %.1f%%", 3, "x", 99.95), "3/x 100.0%");

    // Property lists written and read under that locale keep their reals.
    support::TempDir dir;
    ASSERT_TRUE(platform::PropertyList::write(dir.file("r.plist"), {{"r", 2.25}}));
    auto back = platform::PropertyList::read(dir.file("r.plist"));
    ASSERT_TRUE(back);
    EXPECT_DOUBLE_EQ((*back)["r"].get<double>(), 2.25);
}

TEST(FormatTest, LongOutputIsNotCut) {
    std::string big(5000, 'a');
    // Two brackets plus 5000 characters make 5002.
    EXPECT_EQ(format("<%s>", big.c_str()).size(), 5002u);
    EXPECT_EQ(format("%s", ""), "");
}

TEST(FormatTest, DateTextsByPattern) {
    const double t = 1394006950.25; // 2014-03-05 08:09:10.25 UTC
    struct Case {
        const char* pattern;
        const char* text;
    } cases[] = {
        {"yyyy-MM-dd HH:mm:ss", "2014-03-05 08:09:10"},
        {"yyyy-MM-dd HH:mm", "2014-03-05 08:09"},
        {"MM-dd HH:mm", "03-05 08:09"},
        {"HH:mm", "08:09"},
        {"yyyy-MM-dd", "2014-03-05"},
        {"yyyy年M月d日", "2014年3月5日"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dateText(t, c.pattern, true), c.text) << c.pattern;
    EXPECT_EQ(platform::defaultDateText(t), "2014-03-05 08:09:10 +0000");
    EXPECT_EQ(dateText(std::chrono::system_clock::from_time_t(0), "yyyy-MM-dd HH:mm:ss", true),
              "1970-01-01 00:00:00");
}

TEST(FormatTest, ParsesLocalTimeAndRefusesTextsThatNameNoDate) {
    // Asia/Shanghai is eight hours ahead of UTC, so 16:09:10 there is 08:09:10 UTC.
    setenv("TZ", "Asia/Shanghai", 1);
    tzset();
    auto t = platform::parseDate("2014-03-05 16:09:10");
    ASSERT_TRUE(t);
    EXPECT_DOUBLE_EQ(*t, 1394006950.0); // 08:09:10 UTC
    EXPECT_EQ(dateText(*t, "yyyy-MM-dd HH:mm:ss"), "2014-03-05 16:09:10");
    // Each bad text fails a different way: empty, no time, February 31, trailing characters, a
    // one-digit month, hour 25.
    for (const char* bad : {"", "2014-03-05", "2014-02-31 00:00:00", "2014-03-05 16:09:10x",
                            "2014-3-05 16:09:10", "2014-03-05 25:00:00"})
        EXPECT_FALSE(platform::parseDate(bad)) << bad;
    // Unsetting TZ and calling tzset again returns later tests to the default zone.
    unsetenv("TZ");
    tzset();
}
