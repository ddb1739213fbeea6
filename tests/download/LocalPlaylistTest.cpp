/*
 * Tests the text work behind the local playlist and the helpers it calls, each in isolation. These
 * cover resolving segment addresses against the playlist address, rejecting non-web addresses, and
 * rewriting a fetched playlist so that each entry becomes a hidden pair keyed by the MD5 of its
 * absolute address. They then cover marking stored segments one at a time or in batches, restoring
 * the end tag, and writing files atomically. The StoredSegments fixture builds one three-entry
 * rewritten playlist per test. Its pending() and done() spell the two forms a pair takes, so each
 * expectation reads as a sequence of pairs. M3u8Text's variant choice and entry parsing are
 * checked at the end.
 */
#include "download/LocalPlaylist.h"
#include "core/MD5.h"
#include "download/M3u8Text.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// The three parts appear in this order in a stored segment's address, as done() shows:
// "/s1/123/5/".
const EpisodePlace kPlace{"s1", "123", "5"};

// This is the same digest the rewrite uses to key each segment, so tests rebuild keys from
// absolute addresses.
std::string key(const std::string& absolute) {
    return MD5::MD5Hash(absolute);
}

TEST(LocalPlaylistAddress, ResolvesAgainstTheBase) {
    struct Case {
        const char* address;
        const char* base;
        const char* expected;
    } cases[] = {
        {"seg1.ts", "http://h.example/a/b/index.m3u8?token=1/2", "http://h.example/a/b/seg1.ts"},
        {"sub/seg1.ts?x=1", "http://h.example/a/index.m3u8", "http://h.example/a/sub/seg1.ts?x=1"},
        {"/abs/seg.ts", "http://h.example:8080/a/index.m3u8", "http://h.example:8080/abs/seg.ts"},
        {"/abs/seg.ts", "https://h.example/a/index.m3u8?q", "https://h.example/abs/seg.ts"},
        {"https://cdn.example/s.ts", "http://h.example/a/i.m3u8", "https://cdn.example/s.ts"},
        {"http://cdn.example/s.ts", "http://h.example/a/i.m3u8", "http://cdn.example/s.ts"},
        {"seg.ts", "http://h.example", "http://h.example/seg.ts"},
        {"seg.ts", "http://h.example?x=/y", "http://h.example/seg.ts"},
        {"/s.ts", "http://[::1]:9000/a/i.m3u8", "http://[::1]:9000/s.ts"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LocalPlaylist::absoluteAddress(c.address, c.base), c.expected)
            << c.address << " @ " << c.base;
}

TEST(LocalPlaylistAddress, OnlyWebAddressesAreFetched) {
    // The scheme is matched without regard to case but must be http or https followed by "://".
    // That rules out "http:/h", other schemes and the empty string.
    for (const char* url : {"http://h/a.ts", "HTTPS://h/a.m3u8", "Http://h"})
        EXPECT_TRUE(LocalPlaylist::isWebAddress(url)) << url;
    for (const char* url :
         {"file:///etc/passwd", "httpx://h/a", "ftp://h/a", "javascript:alert(1)", "http:/h", ""})
        EXPECT_FALSE(LocalPlaylist::isWebAddress(url)) << url;
}

TEST(LocalPlaylistRewrite, SetUpHidesEveryEntryAndHoldsTheEndTag) {
    const std::string base = "http://h.example/v/index.m3u8?sig=abc";
    const std::string fetched = "#EXTM3U\n#EXT-X-PLAYLIST-TYPE:VOD\n#EXT-X-PLAYLIST-TYPE:EVENT\n"
                                "#EXT-X-TARGETDURATION:10\n#EXTINF:10,\na.ts\n#EXTINF:9.5,\n/b.ts\n"
                                "#EXTINF:0.9,\nhttp://other.example/c.ts\n#EXT-X-ENDLIST\n";
    const std::string ka = key("http://h.example/v/a.ts");
    const std::string kb = key("http://h.example/b.ts");
    const std::string kc = key("http://other.example/c.ts");
    const std::string expected = "#EXTM3U\n\n#EXT-X-PLAYLIST-TYPE:EVENT\n#EXT-X-TARGETDURATION:10\n"
                                 "#CUSTOMER" +
                                 ka + "#EXTINF:10,\n#" + ka +
                                 "\n"
                                 "#CUSTOMER" +
                                 kb + "#EXTINF:9.5,\n#" + kb +
                                 "\n"
                                 "#CUSTOMER" +
                                 kc + "#EXTINF:0.9,\n#" + kc + "\n#CUSTONER END LIST\n";
    EXPECT_EQ(LocalPlaylist::setUpRewrite(fetched, base), expected);
}

TEST(LocalPlaylistRewrite, KeepsCrLfLineEnds) {
    // The '\r' before each '\n' survives, so hidden pairs and the renamed end tag keep CRLF
    // endings.
    const std::string fetched = "#EXTM3U\r\n#EXTINF:10,\r\nseg.ts\r\n#EXT-X-ENDLIST\r\n";
    const std::string k = key("http://h.example/seg.ts");
    EXPECT_EQ(LocalPlaylist::setUpRewrite(fetched, "http://h.example/i.m3u8"),
              "#EXTM3U\r\n#CUSTOMER" + k + "#EXTINF:10,\r\n#" + k + "\r\n#CUSTONER END LIST\r\n");
}

TEST(LocalPlaylistRewrite, TextWithoutEntriesOnlyLosesItsTags) {
    // With no entries, only the end tag is renamed, even inside text that is not a playlist; empty
    // text stays empty.
    EXPECT_EQ(LocalPlaylist::setUpRewrite("<html>#EXT-X-ENDLIST</html>", "http://h/"),
              "<html>#CUSTONER END LIST</html>");
    EXPECT_EQ(LocalPlaylist::setUpRewrite("", "http://h/"), "");
}

class StoredSegments : public ::testing::Test {
  protected:
    const std::string base = "http://h.example/v/i.m3u8";
    std::string k[3] = {key("http://h.example/v/0.ts"), key("http://h.example/v/1.ts"),
                        key("http://h.example/v/2.ts")};
    std::string initial = LocalPlaylist::setUpRewrite(
        "#EXTM3U\n#EXTINF:10,\n0.ts\n#EXTINF:10,\n1.ts\n#EXTINF:10,\n2.ts\n#EXT-X-ENDLIST\n", base);

    // pending() is a pair still hidden. done() is a plain entry pointing at the local address
    // built from kPlace and the key.
    std::string pending(int i) const { return "#CUSTOMER" + k[i] + "#EXTINF:10,\n#" + k[i] + "\n"; }
    std::string done(int i) const { return "#EXTINF:10,\nhttp://127.0.0.1:12345/s1/123/5/" + k[i] + ".ts\n"; }
};

TEST_F(StoredSegments, AnyOrderGivesTheSameDonePairs) {
    // The middle one first (the first failed), then the rest in reverse.
    std::string t = LocalPlaylist::markStored(initial, k[1], kPlace);
    EXPECT_EQ(t, "#EXTM3U\n" + pending(0) + done(1) + pending(2) + "#CUSTONER END LIST\n");
    EXPECT_EQ(t.find("#EXT-X-ENDLIST"), std::string::npos);
    // A reader that stops at the first "CUSTOMER" sees no segment yet.
    EXPECT_EQ(t.substr(0, t.find("CUSTOMER")).find("#EXTINF"), std::string::npos);

    t = LocalPlaylist::markStored(LocalPlaylist::markStored(t, k[2], kPlace), k[0], kPlace);
    EXPECT_EQ(t, "#EXTM3U\n" + done(0) + done(1) + done(2) + "#CUSTONER END LIST\n");
    // Storing again changes nothing.
    EXPECT_EQ(LocalPlaylist::markStored(t, k[0], kPlace), t);
    EXPECT_EQ(LocalPlaylist::restoreEndTag(t),
              "#EXTM3U\n" + done(0) + done(1) + done(2) + "#EXT-X-ENDLIST\n");
}

TEST_F(StoredSegments, SeveralAtOnceAsOneByOne) {
    // A key found in no pair, such as the "none.ts" one, is ignored; an empty batch leaves the
    // text as it was.
    const std::vector<std::string> batch = {k[2], k[0], key("http://h.example/v/none.ts")};
    EXPECT_EQ(LocalPlaylist::markStored(initial, batch, kPlace),
              LocalPlaylist::markStored(LocalPlaylist::markStored(initial, k[2], kPlace), k[0], kPlace));
    EXPECT_EQ(LocalPlaylist::markStored(initial, std::vector<std::string>{}, kPlace), initial);
    // A key is only a key where a whole one follows the '#'.
    const std::string cut = "#CUSTOMER" + k[0].substr(0, 31) + "\n#" + k[0].substr(0, 31);
    EXPECT_EQ(LocalPlaylist::markStored(cut, std::vector<std::string>{k[0]}, kPlace), cut);
}

TEST_F(StoredSegments, FinishingEarlyKeepsPendingPairsAsComments) {
    // Restoring the end tag early leaves the pending pairs as '#' lines, so only the stored
    // entries are listed.
    std::string t = LocalPlaylist::restoreEndTag(LocalPlaylist::markStored(initial, k[0], kPlace));
    EXPECT_EQ(t, "#EXTM3U\n" + done(0) + pending(1) + pending(2) + "#EXT-X-ENDLIST\n");
}

// The kept text never hides what another writer put on disk, and a missing file stays missing.
TEST_F(StoredSegments, KeptFileFollowsTheDisk) {
    support::TempDir dir;
    const std::string path = dir.file("playlist.m3u8");
    ASSERT_TRUE(LocalPlaylist::writeFileAtomically(path, initial));
    LocalPlaylist::File file(path);

    // File rereads the disk at each call instead of keeping its own copy. A replacement by a new
    // file and a truncation in place are both built on, not overwritten.
    ASSERT_TRUE(file.markStored(k[1], kPlace));
    EXPECT_EQ(LocalPlaylist::readFile(path), "#EXTM3U\n" + pending(0) + done(1) + pending(2) + "#CUSTONER END LIST\n");

    // Finished by the user meanwhile (a new file), then changed in place (the same file).
    ASSERT_TRUE(LocalPlaylist::writeFileAtomically(path, LocalPlaylist::restoreEndTag(*LocalPlaylist::readFile(path))));
    ASSERT_TRUE(file.markStored(k[0], kPlace));
    EXPECT_EQ(LocalPlaylist::readFile(path), "#EXTM3U\n" + done(0) + done(1) + pending(2) + "#EXT-X-ENDLIST\n");
    std::ofstream(path, std::ios::trunc) << "#EXTM3U\n" << pending(2) << "#CUSTONER END LIST\n";
    ASSERT_TRUE(file.markStored(k[2], kPlace));
    ASSERT_TRUE(file.restoreEndTag());
    EXPECT_EQ(LocalPlaylist::readFile(path), "#EXTM3U\n" + done(2) + "#EXT-X-ENDLIST\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1); // no temporaries

    // Once the file is gone, both calls fail and neither creates it again.
    std::filesystem::remove(path);
    EXPECT_FALSE(file.markStored(k[0], kPlace));
    EXPECT_FALSE(file.restoreEndTag());
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(LocalPlaylistRewrite, RepeatedAddressSharesOneKey) {
    const std::string k = key("http://h/x.ts");
    // Both entries share one address, hence one key, and a single markStored turns both pairs
    // plain.
    std::string t = LocalPlaylist::setUpRewrite("#EXTINF:4,\nx.ts\n#EXTINF:4,\nx.ts\n", "http://h/i.m3u8");
    t = LocalPlaylist::markStored(t, k, kPlace);
    const std::string pair = "#EXTINF:4,\nhttp://127.0.0.1:12345/s1/123/5/" + k + ".ts\n";
    EXPECT_EQ(t, pair + pair);
}

TEST(M3u8TextVariants, ChoosesTheHighestBandwidthFirstOfEquals) {
    struct Case {
        const char* text;
        std::optional<std::string> expected;
    } cases[] = {
        {"#EXTM3U\r\n#EXT-X-STREAM-INF:PROGRAM-ID=1,BANDWIDTH=800000\r\nlow.m3u8\r\n"
         "#EXT-X-STREAM-INF:PROGRAM-ID=1,BANDWIDTH=1500000\r\nmid-a.m3u8\r\n"
         "#EXT-X-STREAM-INF:PROGRAM-ID=1,BANDWIDTH=1500000\r\nmid-b.m3u8\r\n",
         "mid-a.m3u8"},
        {"#EXT-X-STREAM-INF:PROGRAM-ID=1,BANDWIDTH=0\r\na.m3u8\r\n"
         "#EXT-X-STREAM-INF:PROGRAM-ID=2,BANDWIDTH=0\r\nb.m3u8\r\n",
         ""},
        // Saturates instead of wrapping.
        {"#EXT-X-STREAM-INF:PROGRAM-ID=1,BANDWIDTH=99999999999\r\nbig.m3u8\r\n"
         "#EXT-X-STREAM-INF:PROGRAM-ID=1,BANDWIDTH=2147483647\r\nmax.m3u8\r\n",
         "big.m3u8"},
        // LF-only, other attribute order: not a master playlist in this form.
        {"#EXT-X-STREAM-INF:PROGRAM-ID=1,BANDWIDTH=800000\nlow.m3u8\n", std::nullopt},
        {"#EXT-X-STREAM-INF:BANDWIDTH=800000,PROGRAM-ID=1\r\nlow.m3u8\r\n", std::nullopt},
        {"#EXTM3U\n#EXTINF:10,\na.ts\n", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(M3u8Text::masterVariant(c.text), c.expected) << c.text;
}

TEST(M3u8TextEntries, FindsEntriesAndTheirWholeSeconds) {
    // The "#EXTINF:" line without a comma yields no entry, so "c" is skipped and entries[2] is
    // "d". A '\r' stays on the EXTINF line when '\r' precedes its own '\n'.
    auto entries =
        M3u8Text::segmentEntries("#EXTINF:0.9,\na.ts\r\n#EXTINF:1.0,\r\nb.ts\n#EXTINF:\nc\n#EXTINF:-1,\nd\n");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].extinfLine, "#EXTINF:0.9,");
    EXPECT_EQ(entries[0].address, "a.ts");
    EXPECT_EQ(entries[1].extinfLine, "#EXTINF:1.0,\r");
    EXPECT_EQ(entries[2].address, "d");
    // Seconds are cut to whole numbers, so 0.9 gives 0 and 1.0 gives 1, while "-1" gives no value.
    // An EXTINF line with no address after it is not an entry.
    EXPECT_EQ(M3u8Text::wholeSeconds(entries[0].extinfLine), 0);
    EXPECT_EQ(M3u8Text::wholeSeconds(entries[1].extinfLine), 1);
    EXPECT_EQ(M3u8Text::wholeSeconds(entries[2].extinfLine), std::nullopt);
    EXPECT_FALSE(M3u8Text::hasSegmentEntry("#EXTM3U\n#EXTINF:10,"));
}

TEST(LocalPlaylistFiles, AtomicWriteReplacesWholeFile) {
    // A folder named by process id keeps parallel test processes apart.
    auto dir = std::filesystem::temp_directory_path() / ("lp-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string path = (dir / "playlist.m3u8").string();
    ASSERT_TRUE(LocalPlaylist::writeFileAtomically(path, "old"));
    ASSERT_TRUE(LocalPlaylist::writeFileAtomically(path, "new text"));
    EXPECT_EQ(LocalPlaylist::readFile(path), "new text");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1); // no temporaries left
    // A missing parent folder makes the write fail, and a missing file reads as nullopt.
    EXPECT_FALSE(LocalPlaylist::writeFileAtomically((dir / "missing" / "p").string(), "x"));
    EXPECT_EQ(LocalPlaylist::readFile((dir / "none").string()), std::nullopt);
    std::filesystem::remove_all(dir);
}

} // namespace
