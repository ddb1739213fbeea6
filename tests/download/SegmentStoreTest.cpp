#include "DownloadFixture.h"

#include "download/SegmentStore.h"

#include <sys/stat.h>

namespace {

// One episode's folder with a set-up playlist of three segments, their rows and their files.
class SegmentStoreTest : public DownloadTest {
  protected:
    void SetUp() override {
        DownloadTest::SetUp();
        std::filesystem::create_directories(dir);
        std::string list = "#EXTM3U\n";
        for (int i = 0; i < 3; ++i) {
            const std::string url = "http://h.example/v/" + std::to_string(i) + ".ts";
            urls.push_back(url);
            keys.push_back(LocalPlaylist::segmentKey(url));
            list += "#EXTINF:4,\n" + url + "\n";
            std::ofstream(dir + "/" + keys.back() + ".ts") << std::string(100 + i, 'x');
        }
        setUpText = LocalPlaylist::setUpRewrite(list + "#EXT-X-ENDLIST\n", "http://h.example/v/i.m3u8");
        ASSERT_TRUE(LocalPlaylist::writeFileAtomically(path, setUpText));
        SqliteHandle::cachedTs(urls, episode);
    }
    std::string stored(std::vector<std::string> storedKeys) const {
        return LocalPlaylist::markStored(setUpText, storedKeys, place);
    }
    int doneRows() const { return SqliteHandle::tsCountByStatus("1", place.videoid, place.site, place.number); }
    ino_t inode() const {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    }

    const EpisodePlace place{"siteA", "900", "1"};
    const std::string episode = CommonFunction::m3u8MD5("900", "siteA", "1");
    const std::string dir = DownloadControl::videoDocFilePathforSite("siteA", "900", "1");
    const std::string path = dir + "/playlist.m3u8";
    std::vector<std::string> urls, keys;
    std::string setUpText;
};

// A segment added after a batch waits for the batch interval; closing records it before it
// returns, and the store takes nothing after that.
TEST_F(SegmentStoreTest, CloseRecordsWhatWasAddedBeforeReturning) {
    SegmentStore store(dir, place);
    store.add(keys[0]);
    store.flush();
    EXPECT_EQ(fileText(path), stored({keys[0]}));
    EXPECT_EQ(doneRows(), 1);

    store.add(keys[1]);
    store.close();
    EXPECT_EQ(fileText(path), stored({keys[0], keys[1]}));
    EXPECT_EQ(doneRows(), 2);
    EXPECT_EQ(SqliteHandle::videoFileCompletedSize(episode, "1"), 100 + 101);

    store.add(keys[2]);
    store.flush();
    EXPECT_EQ(doneRows(), 2);
    EXPECT_EQ(fileText(path), stored({keys[0], keys[1]}));
}

// What a process that ended during a batch leaves behind: done rows whose pairs are still pending
// and the batch's unfinished temporary playlist. A playlist already in line is not written again.
TEST_F(SegmentStoreTest, RepairShowsEveryDoneSegmentAndRemovesLeftovers) {
    ASSERT_TRUE(LocalPlaylist::writeFileAtomically(path, stored({keys[0]})));
    std::ofstream(path + ".a1B2c3") << "#EXTM3U\n#EXTIN";
    std::ofstream(dir + "/" + keys[2] + ".ts.download") << "partial";
    {
        SegmentStore store(dir, place);
        store.repair({keys[0], keys[1]});
        store.flush();
    }
    EXPECT_EQ(fileText(path), stored({keys[0], keys[1]}));
    EXPECT_FALSE(std::filesystem::exists(path + ".a1B2c3"));
    EXPECT_TRUE(std::filesystem::exists(dir + "/" + keys[2] + ".ts.download")); // a transfer's, not ours

    const ino_t before = inode();
    SegmentStore again(dir, place);
    again.repair({keys[0], keys[1]});
    again.flush();
    EXPECT_EQ(inode(), before);
}

} // namespace
