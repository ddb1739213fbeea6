/*
 * Checks a key-value preferences store that is kept in a property-list file. Each setter writes
 * the file at once, so a second instance on the same path sees every change, and so does a direct
 * PropertyList::read. The typed getters return false, zero or nothing for absent keys and convert
 * between numbers and strings where they can. standard() resolves its file under the current data
 * folder, and setters called from several threads keep every key.
 */
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

using json = platform::Json;
using platform::UserDefaults;

// The inner scope destroys both instances before the file is read directly, so the last check sees
// only what reached the disk.
TEST(UserDefaultsTest, EverySetIsWrittenThroughToTheFile) {
    support::TempDir dir;
    std::string path = dir.file("Preferences/app.plist");
    {
        UserDefaults defaults(path);
        defaults.setBool("wifiOnly", true);
        defaults.setInteger("count", 3);
        defaults.setDouble("volume", 0.75);
        defaults.setObject("name", "视频");
        // Setting a key and then removing it checks that the removal also reaches the file,
        // because `other` is opened afterwards from the file alone.
        defaults.setObject("gone", 1);
        defaults.removeObject("gone");
        // No synchronize(): a second reader of the file sees everything already.
        UserDefaults other(path);
        EXPECT_TRUE(other.boolForKey("wifiOnly"));
        EXPECT_EQ(other.integerForKey("count"), 3);
        EXPECT_DOUBLE_EQ(other.doubleForKey("volume"), 0.75);
        EXPECT_EQ(other.stringForKey("name"), "视频");
        EXPECT_FALSE(other.objectForKey("gone"));
    }
    auto file = platform::PropertyList::read(path);
    ASSERT_TRUE(file);
    EXPECT_EQ((*file)["wifiOnly"], true);
}

TEST(UserDefaultsTest, AbsentKeysAndOtherKindsReadAsDefaults) {
    support::TempDir dir;
    UserDefaults defaults(dir.file("d.plist"));
    EXPECT_FALSE(defaults.objectForKey("none"));
    EXPECT_FALSE(defaults.stringForKey("none"));
    EXPECT_FALSE(defaults.boolForKey("none"));
    EXPECT_EQ(defaults.integerForKey("none"), 0);
    defaults.setObject("n", 12);
    defaults.setObject("list", json::array({1}));
    defaults.setObject("s", "7");
    // Reads across kinds: the number 12 reads as the string "12", an array reads as no string, the
    // string "7" reads as the integer 7, and the nonzero 12 reads as true.
    EXPECT_EQ(defaults.stringForKey("n"), "12");
    EXPECT_FALSE(defaults.stringForKey("list"));
    EXPECT_EQ(defaults.integerForKey("s"), 7);
    EXPECT_TRUE(defaults.boolForKey("n"));
    // Storing null removes the key rather than keeping a null value under it.
    defaults.setObject("n", nullptr);
    EXPECT_FALSE(defaults.objectForKey("n"));
}

TEST(UserDefaultsTest, StandardFollowsTheDataFolder) {
    std::string saved = platform::Paths::dataDir();
    support::TempDir one, two;
    ASSERT_TRUE(platform::Paths::setDataDir(one.path()));
    UserDefaults::standard().setObject("k", "one");
    // rfind with position 0 is a prefix test, so this checks that the store's file sits under the
    // first folder's Library/Preferences.
    EXPECT_EQ(UserDefaults::standard().path().rfind(one.path() + "/Library/Preferences/", 0), 0u);
    ASSERT_TRUE(platform::Paths::setDataDir(two.path()));
    // standard() follows the data folder: the second folder has no "k", and switching back to the
    // first finds the value again.
    EXPECT_FALSE(UserDefaults::standard().objectForKey("k"));
    ASSERT_TRUE(platform::Paths::setDataDir(one.path()));
    EXPECT_EQ(UserDefaults::standard().stringForKey("k"), "one");
    // Restores the process-wide data folder for later tests; the result is not checked.
    platform::Paths::setDataDir(saved);
}

// Four threads each write 25 distinct keys, so 4 × 25 = 100 entries. A write that replaced the
// file with a stale copy of the map would leave fewer than that.
TEST(UserDefaultsTest, ConcurrentWritersLoseNothing) {
    support::TempDir dir;
    UserDefaults defaults(dir.file("c.plist"));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i)
                defaults.setInteger("k" + std::to_string(t) + "_" + std::to_string(i), i);
        });
    for (auto& th : threads)
        th.join();
    auto file = platform::PropertyList::read(dir.file("c.plist"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->size(), 100u);
}
