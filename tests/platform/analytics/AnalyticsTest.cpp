/*
 * Tests the shared analytics recorder, which writes one JSON object per line to its log file. Each
 * test resets the recorder, deletes its log, drives it through the public calls and reads the file
 * back line by line. The tests check the order of the records and their fields. They also check
 * that a bad call adds no line.
 */
#include "platform/analytics/Analytics.h"
#include "platform/foundation/Json.h"
#include "support/ManualClock.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <vector>

using json = platform::Json;
using platform::analytics::Analytics;

namespace {

class AnalyticsTest : public support::ManualClockTest {
  protected:
    // The reset runs before the log is removed, so each test sees only the lines it writes itself.
    void SetUp() override {
        Analytics::shared().reset();
        std::remove(Analytics::shared().logPath().c_str());
    }
    // A log file that does not exist makes the stream fail at once, which yields an empty vector
    // rather than an error.
    std::vector<json> records() {
        std::vector<json> out;
        std::ifstream in(Analytics::shared().logPath());
        for (std::string line; std::getline(in, line);)
            out.push_back(json::parse(line));
        return out;
    }
};

TEST_F(AnalyticsTest, RecordsStartPageViewsAndEventsWithKeyAndVersion) {
    auto& a = Analytics::shared();
    a.startWithAppKey("0123456789abcdef01234567");
    a.setAppVersion("2.3");
    a.beginLogPageView("Player");
    // The fixture's manual clock makes the page duration exactly 12.5, so the exact double
    // comparison below holds.
    clock.advance(12.5);
    a.endLogPageView("Player");
    EXPECT_TRUE(a.event("APP_DID_LAUNGHED_FROM_APS", {{"videoid", "42"}}));

    auto r = records();
    // setAppVersion writes no line of its own, but the version shows on the page_begin record that
    // follows it.
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0]["type"], "start");
    EXPECT_EQ(r[0]["appKey"], "0123456789abcdef01234567");
    EXPECT_EQ(r[1]["type"], "page_begin");
    EXPECT_EQ(r[1]["version"], "2.3");
    EXPECT_EQ(r[2]["type"], "page_end");
    EXPECT_EQ(r[2]["page"], "Player");
    EXPECT_DOUBLE_EQ(r[2]["duration"].get<double>(), 12.5);
    EXPECT_EQ(r[3]["name"], "APP_DID_LAUNGHED_FROM_APS");
    EXPECT_EQ(r[3]["attributes"]["videoid"], "42");
}

TEST_F(AnalyticsTest, EndWithoutBeginAndBadAttributesRecordNothing) {
    auto& a = Analytics::shared();
    a.endLogPageView("Search");
    // A null attribute value, and attributes that are not an object, both return false and write
    // nothing.
    EXPECT_FALSE(a.event("APP_DID_LAUNGHED_FROM_APS", {{"videoid", nullptr}}));
    EXPECT_FALSE(a.event("APP_DID_LAUNGHED_FROM_APS", json::array({1, 2})));
    EXPECT_TRUE(records().empty());
    // A page view ends once only.
    a.beginLogPageView("Search");
    a.endLogPageView("Search");
    a.endLogPageView("Search");
    // The two lines are the begin and the first end; the repeated end adds nothing.
    EXPECT_EQ(records().size(), 2u);
}

} // namespace
