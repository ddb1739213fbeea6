/*
 * Tests PListHandle, which keeps lists and dictionaries of JSON values in property-list files
 * located by plistPath. Each test starts with its files deleted, so adding must create a missing
 * file. Lists are read through getAllValues with a limit and changed by adding, replacing or
 * removing entries by predicate or index; dictionaries are changed by key. After the writes, the
 * external plistutil tool checks that each file is a real property list.
 */
#include "core/PListHandle.h"
#include "core/VideoFavorite.h"
#include "core/VideoInfo.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

using json = platform::Json;

namespace {

// The file as plistutil prints it in XML, or "" when plistutil cannot read it.
std::string plistutil(const std::string& path) {
    std::string out;
    // The path is put in single quotes for the shell, and error output is discarded so that only
    // the XML is captured.
    FILE* pipe = popen(("plistutil -i '" + path + "' -f xml -o - 2>/dev/null").c_str(), "r");
    if (!pipe) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0)
        out.append(buf, n);
    // A nonzero exit, as for a missing or unreadable file, gives the empty text that the tests
    // compare against.
    return pclose(pipe) == 0 ? out : "";
}

class PListHandleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The files stay at the same paths between tests, so they are removed first to give each
        // test a start without them.
        for (const char* name : {"SearchHistory.plist", "Favorite.plist", "Wifi3GConfig.plist", "Dict.plist"})
            std::filesystem::remove(PListHandle::plistPath(name));
    }
};

TEST_F(PListHandleTest, SearchHistoryKeepsNewestFirstWithoutDuplicates) {
    PListHandle::addObjectToArrayValue("SearchHistory.plist", "三"); // creates the missing file
    EXPECT_EQ(PListHandle::getAllValues("SearchHistory.plist", -1), json({"三"}));
    PListHandle::addObjectToArrayValue("SearchHistory.plist", "二");
    PListHandle::addObjectToArrayValue("SearchHistory.plist", "一");
    // Adding "二" again moves it to the front instead of storing a second copy, giving 二, 一, 三.
    PListHandle::addObjectToArrayValue("SearchHistory.plist", "二");
    EXPECT_EQ(PListHandle::getAllValues("SearchHistory.plist", -1), json({"二", "一", "三"}));

    const std::string xml = plistutil(PListHandle::plistPath("SearchHistory.plist"));
    EXPECT_NE(xml.find("<array>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<string>二</string>"), std::string::npos) << xml;
}

TEST_F(PListHandleTest, Limits) {
    // With no file, any limit gives an empty list.
    EXPECT_EQ(PListHandle::getAllValues("SearchHistory.plist", 30), json::array());
    for (int i = 0; i < 12; ++i)
        PListHandle::addObjectToArrayValue("SearchHistory.plist", "q" + std::to_string(i));
    EXPECT_EQ(PListHandle::getAllValues("SearchHistory.plist", 30).size(), 12u);
    // A limit of 0 gives nothing, 2 gives the two newest, q11 and q10, and a limit at least the
    // list's size gives all twelve, as -1 does.
    EXPECT_EQ(PListHandle::getAllValues("SearchHistory.plist", 0), json::array());
    EXPECT_EQ(PListHandle::getAllValues("SearchHistory.plist", 2), json({"q11", "q10"}));
    EXPECT_EQ(PListHandle::getAllValues("SearchHistory.plist", 12).size(), 12u);
}

TEST_F(PListHandleTest, FavouritesReplaceByIdAndReadBack) {
    // Builds a predicate that matches an entry only when it is an object whose videoId equals id;
    // entries that are not objects never match.
    auto byId = [](const std::string& id) {
        return [id](const json& e) { return e.is_object() && e.value("videoId", "") == id; };
    };
    auto favourite = [](const char* id, const char* title) {
        auto info = VideoInfo::initWithDic(json{{"id", id}, {"title", title}, {"tags", "t"}});
        // Builds the stored favourite through the same cross-renaming path as the model tests, so
        // stored entries carry videoId.
        return VideoFavorite::initWithDic(info->toDictionary())->toDictionary();
    };
    PListHandle::addObjectToArrayValueCheckBlock("Favorite.plist", favourite("1", "甲"), byId("1"));
    PListHandle::addObjectToArrayValueCheckBlock("Favorite.plist", favourite("2", "乙"), byId("2"));
    // A predicate that matches an existing entry replaces it, and the replacement moves to the
    // front, ahead of id 2, as all[0] shows.
    PListHandle::addObjectToArrayValueCheckBlock("Favorite.plist", favourite("1", "甲新"), byId("1"));
    json all = PListHandle::getAllValues("Favorite.plist", -1);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0]["title"], "甲新");
    EXPECT_FALSE(all[0].contains("poster")); // absent values are left out
    auto listed = VideoFavorite::initWithDic(all[0]);
    EXPECT_EQ(listed->vid(), "1");
    EXPECT_EQ(listed->tagStr(), "t");

    EXPECT_EQ(PListHandle::getValueByBlock("Favorite.plist", byId("2")).value()["title"], "乙");
    EXPECT_EQ(PListHandle::getValueByBlock("Favorite.plist", byId("3")), std::nullopt);
    // A missing file gives no value rather than an error.
    EXPECT_EQ(PListHandle::getValueByBlock("Missing.plist", byId("1")), std::nullopt);

    PListHandle::removeValueWithBlock("Favorite.plist", byId("9")); // accepts nothing: unchanged
    EXPECT_EQ(PListHandle::getAllValues("Favorite.plist", -1), all);
    PListHandle::removeValueWithBlock("Favorite.plist", byId("1"));
    EXPECT_EQ(PListHandle::getAllValues("Favorite.plist", -1).size(), 1u);
    PListHandle::removeValueForIndex("Favorite.plist", 5); // outside the list: nothing
    // After the two removals, index 0 holds the only entry left, the one with id 2.
    PListHandle::removeValueForIndex("Favorite.plist", 0);
    EXPECT_EQ(PListHandle::getAllValues("Favorite.plist", -1), json::array());
    // The file stays a readable property list even when its list is empty.
    EXPECT_NE(plistutil(PListHandle::plistPath("Favorite.plist")), "");
}

TEST_F(PListHandleTest, SettingsFilesAndCreation) {
    // The third argument becomes the single entry of the new list, which is why the list reads as
    // [false].
    PListHandle::createPListFileWithData("Wifi3GConfig.plist", PListHandle::List, false);
    PListHandle::createPListFileWithData("Wifi3GConfig.plist", PListHandle::List, true); // exists: untouched
    EXPECT_EQ(PListHandle::getAllValues("Wifi3GConfig.plist", -1), json({false}));
    auto first = [](const json&) { return true; };
    // A predicate that accepts every entry makes the addition replace the only one, leaving [true]
    // rather than two entries.
    PListHandle::addObjectToArrayValueCheckBlock("Wifi3GConfig.plist", true, first);
    EXPECT_EQ(PListHandle::getAllValues("Wifi3GConfig.plist", -1), json({true}));
    EXPECT_NE(plistutil(PListHandle::plistPath("Wifi3GConfig.plist")).find("<true/>"), std::string::npos);

    // With kind 3, neither call creates a file.
    PListHandle::createPListFileWithData("Kind3.plist", 3, 1);
    PListHandle::createPListFile("Kind3.plist", 3);
    EXPECT_FALSE(PListHandle::plistFileExist("Kind3.plist"));
    // Cleaning a missing file does not create it, while cleaning an existing list leaves it empty.
    PListHandle::cleanPlist("Missing.plist", PListHandle::List);
    EXPECT_FALSE(PListHandle::plistFileExist("Missing.plist"));
    PListHandle::cleanPlist("Wifi3GConfig.plist", PListHandle::List);
    EXPECT_EQ(PListHandle::getAllValues("Wifi3GConfig.plist", -1), json::array());
}

TEST_F(PListHandleTest, UnreadableListIsRewrittenByTheNextAddition) {
    // A file that is not a property list reads as an empty list, and the next addition overwrites
    // it with a list holding only the new value.
    std::ofstream(PListHandle::plistPath("SearchHistory.plist")) << "not a property list";
    EXPECT_EQ(PListHandle::getAllValues("SearchHistory.plist", -1), json::array());
    PListHandle::addObjectToArrayValue("SearchHistory.plist", "新");
    EXPECT_EQ(PListHandle::getAllValues("SearchHistory.plist", -1), json({"新"}));
}

TEST_F(PListHandleTest, DictionaryFiles) {
    // Reading a key from a missing dictionary file gives no value, and addObjectForKey creates the
    // file.
    EXPECT_EQ(PListHandle::getValueForKey("Dict.plist", "k"), std::nullopt);
    PListHandle::addObjectForKey("Dict.plist", "k", 5);
    PListHandle::addObjectForKey("Dict.plist", "s", "v");
    EXPECT_EQ(PListHandle::getValueForKey("Dict.plist", "k"), json(5));
    PListHandle::removeValueForKey("Dict.plist", "k");
    EXPECT_EQ(PListHandle::getValueForKey("Dict.plist", "k"), std::nullopt);
    EXPECT_NE(plistutil(PListHandle::plistPath("Dict.plist")).find("<key>s</key>"), std::string::npos);

    // Removing a key from a file that holds a list keeps the list.
    PListHandle::addObjectToArrayValue("SearchHistory.plist", "留");
    PListHandle::removeValueForKey("SearchHistory.plist", "k");
    EXPECT_EQ(PListHandle::getAllValues("SearchHistory.plist", -1), json({"留"}));
}

} // namespace
