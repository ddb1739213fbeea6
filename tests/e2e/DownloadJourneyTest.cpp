// Downloading acted out on the real program through its automation socket: from a home tile to the
// title's detail, on to the download picker, a tap on an episode and its files whole on disk; and no
// way to the picker in review mode.
#include "demo-operator/DemoOperator.h"
#include "support/AppDriver.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

using json = platform::Json;
using support::AppDriver;
using support::ViewNode;

namespace {

class DownloadJourneyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The operator is built on opDir and must be running before any AppDriver is made, because
        // options() reads its config and backend addresses.
        DemoOperator::Options o = DemoOperator::Options::withSharedMedia(opDir.path());
        op = std::make_unique<DemoOperator>(o);
        std::string error;
        ASSERT_TRUE(op->start(&error)) << error;
    }

    AppDriver::Options options() {
        AppDriver::Options o;
        o.configHost = op->configBase();
        o.backendHost = op->backendBase();
        return o;
    }
    // The id has to be in the catalogue: the result of find is dereferenced without a check, so an
    // unknown id such as a mistyped 2003 would not fail cleanly.
    std::string titleOf(int id) { return op->catalogue().find(id)->title; }

    // Launches and opens the detail of a home tile.
    void openDetail(AppDriver& app, int id) {
        ASSERT_TRUE(app.start()) << app.lastError();
        ASSERT_TRUE(app.waitFor([&](const ViewNode& t) { return t.withText(titleOf(id)); }))
            << app.lastError();
        ASSERT_TRUE(app.tapText(titleOf(id))) << app.lastError();
        ASSERT_TRUE(app.waitFor([](const ViewNode& t) { return t.withText("播放"); })) << app.lastError();
    }
    static std::vector<const ViewNode*> pickerCells(const ViewNode& t) {
        // Picker rows are told apart by their identifier, not their text, so this keeps working
        // whatever labels the picker shows.
        return t.findAll([](const ViewNode& n) { return n.identifier == "DownloadCellIdentifier"; });
    }
    std::string served(const std::string& url) {
        const size_t path = url.find('/', url.find("://") + 3);
        httplib::Client client(url.substr(0, path));
        auto res = client.Get(url.substr(path));
        // A failed or non-200 fetch returns a marker that names the URL. Its hash then differs
        // from every real segment, so the multiset comparison fails.
        return res && res->status == 200 ? res->body : "<" + url + " not served>";
    }
    // Compared by hash: a failure then prints a number, not the bytes.
    static size_t digest(const std::string& bytes) { return std::hash<std::string>{}(bytes); }
    static std::string fileBytes(const std::filesystem::path& p) {
        // A file that does not exist yet reads as an empty string, because nothing is streamed
        // into s.
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // opDir is declared before op, so op is destroyed first and the operator stops before its
    // folder is removed.
    support::TempDir opDir{"tavex-op"};
    std::unique_ptr<DemoOperator> op;
};

TEST_F(DownloadJourneyTest, TileToPickerToWholeFilesOnDisk) {
    AppDriver app(options());
    openDetail(app, 2003);
    ASSERT_TRUE(app.tapText("下载")) << app.lastError();
    ASSERT_TRUE(app.waitFor([&](const ViewNode& t) { return t.withText("选择下载来源："); }))
        << app.lastError();
    EXPECT_EQ(app.screen(), "VideoDownloadViewController");
    ViewNode tree = app.dump();
    EXPECT_TRUE(tree.withText("蓝汀视频"));
    EXPECT_TRUE(tree.withText("高清"));
    auto cells = pickerCells(tree);
    // At least four source rows must be listed. The first one is tapped at the centre of its
    // frame.
    ASSERT_GE(cells.size(), 4u);
    ASSERT_TRUE(app.tapAt(cells[0]->midX(), cells[0]->midY())) << app.lastError();
    ASSERT_TRUE(app.waitFor([](const ViewNode& t) {
        return t.withText("已经添加到下载队列，请在“本地”中查看");
    })) << app.lastError();

    // The episode's folder fills with the 720 segments, each as the site serves it.
    const std::filesystem::path folder =
        std::filesystem::path(app.dataDir()) / "app" / "Documents" / "http" / "lanting" / "2003" / "1";
    // The playlist is complete only once it carries the HLS end tag. Until the file exists, the
    // search runs on an empty string and finds nothing.
    auto playlistDone = [&] {
        return fileBytes(folder / "playlist.m3u8").find("#EXT-X-ENDLIST") != std::string::npos;
    };
    // The predicate ignores the view tree and only polls the disk. On failure it prints the folder
    // and whatever playlist text was written.
    ASSERT_TRUE(app.waitFor([&](const ViewNode&) { return playlistDone(); }, 30))
        << folder << ": " << fileBytes(folder / "playlist.m3u8");
    // Hashes are gathered into multisets because directory order and request order differ. A
    // multiset also keeps two identical segments as two entries.
    std::multiset<size_t> onDisk, servedSegments;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".ts") onDisk.insert(digest(fileBytes(entry.path())));
    // Only requests under the episode's 720 path count. The leading slash of the logged path is
    // dropped before joining, since backendBase already ends in one.
    for (const auto& r : op->requestsTo(".ts"))
        if (r.path.find("/2003001/720/") != std::string::npos)
            servedSegments.insert(digest(served(op->backendBase() + r.path.substr(1))));
    EXPECT_EQ(onDisk.size(), 3u);
    EXPECT_EQ(onDisk, servedSegments);

    // Going back must land on the detail page, which shows that the picker was pushed on top of
    // it.
    ASSERT_TRUE(app.back()) << app.lastError();
    ASSERT_TRUE(app.waitFor([&](const ViewNode&) { return app.screen() == "DetailViewController"; }))
        << app.lastError();
}

TEST_F(DownloadJourneyTest, ReviewModeOffersNoWayToThePicker) {
    // The scenario is set before the program starts, so the launch already sees review mode.
    ASSERT_TRUE(op->setScenario("review"));
    AppDriver app(options());
    openDetail(app, 2003);
    ViewNode tree = app.dump();
    // The detail page opened, since 播放 is shown, yet it has no 下载 entry that would lead to the
    // picker.
    EXPECT_FALSE(tree.withText("下载"));
    EXPECT_TRUE(tree.withText("播放"));
}

} // namespace
