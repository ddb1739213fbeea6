/*
 * Tests PropertyList::write, read and parse against XML and binary property lists. Values are
 * platform::Json trees; the XML that write produces is checked as text and also converted with
 * plistutil, whose binary result must read back to the same tree. Other tests cover rewriting a
 * file in place, nulls, refused input and hand-built binary lists whose texts hold a NUL or bytes
 * that are not UTF-8.
 */
#include "platform/foundation/PropertyList.h"
#include "support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using json = platform::Json;
using platform::PropertyList;

namespace {
// Reads the whole file into a string; a file that cannot be opened gives an empty string.
std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
} // namespace

TEST(PropertyListTest, RoundTripsEveryKindThroughAnIndependentReader) {
    support::TempDir dir;
    json value = {{"flag", true},
                  {"off", false},
                  {"count", 42},
                  {"negative", -7},
                  {"ratio", 1.5},
                  {"title", "下载完成 & <ok>"},
                  {"list", {1, "two", 3.25}},
                  {"nested", {{"empty", json::object()}, {"none", json::array()}}}};
    std::string xmlPath = dir.file("a.plist");
    ASSERT_TRUE(PropertyList::write(xmlPath, value));

    std::string xml = slurp(xmlPath);
    EXPECT_NE(xml.find("<plist version=\"1.0\">"), std::string::npos);
    // Each kind has its own element, and &, < and > in texts are written as entities.
    for (const char* piece : {"<true/>", "<false/>", "<integer>42</integer>", "<integer>-7</integer>",
                              "<real>1.5", "<string>下载完成 &amp; &lt;ok&gt;</string>"})
        EXPECT_NE(xml.find(piece), std::string::npos) << piece;

    // The command-line tool must accept the file; its binary form must read back to the same value.
    std::string binPath = dir.file("a.bin");
    std::string cmd = "plistutil -i '" + xmlPath + "' -o '" + binPath + "' -f bin";
    // A nonzero status means plistutil rejected the XML or could not be run.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    auto back = PropertyList::read(binPath);
    ASSERT_TRUE(back);
    // Numbers of different kinds can compare equal in the tree comparison, so the checks after it
    // confirm that each kind came back too.
    EXPECT_EQ(*back, value);
    EXPECT_TRUE((*back)["flag"].is_boolean());
    EXPECT_TRUE((*back)["count"].is_number_integer());
    EXPECT_TRUE((*back)["ratio"].is_number_float());
}

TEST(PropertyListTest, RewriteReplacesTheWholeFileAndLeavesNoTemporaryFiles) {
    support::TempDir dir;
    std::string path = dir.file("d.plist");
    ASSERT_TRUE(PropertyList::write(path, {{"long", std::string(5000, 'x')}}));
    // The shorter second write must not leave the tail of the first.
    ASSERT_TRUE(PropertyList::write(path, {{"short", 1}}));
    EXPECT_EQ(PropertyList::read(path), json({{"short", 1}}));
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        // Only the target file remains: no temporary file from the writes is left beside it.
        EXPECT_EQ(entry.path().filename(), "d.plist");
        ++files;
    }
    EXPECT_EQ(files, 1);
}

TEST(PropertyListTest, NullsAreLeftOutAndBadInputIsRefused) {
    support::TempDir dir;
    std::string path = dir.file("n.plist");
    ASSERT_TRUE(PropertyList::write(path, {{"a", nullptr}, {"b", {1, nullptr, 2}}}));
    // The null member is dropped from the object and the null element from the array.
    EXPECT_EQ(PropertyList::read(path), json({{"b", {1, 2}}}));

    // A null top value is refused, and a folder that does not exist cannot hold the file.
    EXPECT_FALSE(PropertyList::write(path, nullptr));
    EXPECT_FALSE(PropertyList::write(dir.file("missing/x.plist"), {{"a", 1}}));
    // A missing file and a file that is no property list both read as no value.
    EXPECT_FALSE(PropertyList::read(dir.file("nothing.plist")));
    std::ofstream(dir.file("junk.plist")) << "not a plist";
    EXPECT_FALSE(PropertyList::read(dir.file("junk.plist")));

    // Reals that are not finite have no JSON number: they read as no value.
    const auto reals = PropertyList::parse("<plist version=\"1.0\"><array><real>nan</real><real>-inf</real>"
                                           "<real>1.5</real></array></plist>");
    ASSERT_TRUE(reals);
    EXPECT_EQ(*reals, json({nullptr, nullptr, 1.5}));
}

TEST(PropertyListTest, BinaryListsWithNulOrBytesThatAreNoUtf8InTheirTextsReadSafely) {
    // bplist00: an array of two ASCII texts, "a<NUL>b" and "caf<E9>", then the offset table and
    // the trailer.
    const unsigned char bytes[] = {'b', 'p', 'l', 'i', 's', 't', '0', '0',       // header
                                   0xA2, 0x01, 0x02,                             // 8: array of 1, 2
                                   0x53, 'a', 0x00, 'b',                         // 11: text of 3
                                   0x54, 'c', 'a', 'f', 0xE9,                    // 15: text of 4
                                   0x08, 0x0B, 0x0F,                             // 20: offsets
                                   0, 0, 0, 0, 0, 0, 1, 1,                       // sizes
                                   0, 0, 0, 0, 0, 0, 0, 3,                       // objects
                                   0, 0, 0, 0, 0, 0, 0, 0,                       // top object
                                   0, 0, 0, 0, 0, 0, 0, 20};                     // table offset
    const auto value = PropertyList::parse(std::string(reinterpret_cast<const char*>(bytes), sizeof bytes));
    ASSERT_TRUE(value);
    // The text holding a NUL ends at it, and the byte that is not UTF-8 becomes U+FFFD, encoded as
    // EF BF BD.
    EXPECT_EQ(*value, json({"a", "caf\xEF\xBF\xBD"}));
    // nlohmann's dump throws on invalid UTF-8, so this shows no such bytes reached the tree.
    EXPECT_NO_THROW((void)value->dump());

    // A dictionary key in UTF-16 holding U+0000: the list is refused as damaged.
    const unsigned char key[] = {'b', 'p', 'l', 'i', 's', 't', '0', '0',       // header
                                 0xD1, 0x01, 0x02,                             // 8: {1: 2}
                                 0x62, 0x00, 'a', 0x00, 0x00,                  // 11: UTF-16 "a", U+0000
                                 0x09,                                         // 16: true
                                 0x08, 0x0B, 0x10,                             // 17: offsets
                                 0, 0, 0, 0, 0, 0, 1, 1,                       // sizes
                                 0, 0, 0, 0, 0, 0, 0, 3,                       // objects
                                 0, 0, 0, 0, 0, 0, 0, 0,                       // top object
                                 0, 0, 0, 0, 0, 0, 0, 17};                     // table offset
    EXPECT_FALSE(PropertyList::parse(std::string(reinterpret_cast<const char*>(key), sizeof key)));
    // The same list with "ab" as its key reads.
    std::string fine(reinterpret_cast<const char*>(key), sizeof key);
    fine[15] = 'b';
    EXPECT_EQ(PropertyList::parse(fine), json({{"ab", true}}));
}
