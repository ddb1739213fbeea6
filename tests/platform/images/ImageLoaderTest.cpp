/*
 * Checks the shared image loader and its cache against a local HTTP server whose red route counts
 * its requests. setImage shows the placeholder at once and then fetches over the network. Later
 * requests get the picture from memory inside the call, or from the disk file once memory is
 * cleared, with no new request. Completions run on the main loop, which the tests pump with
 * runUntil. Failures leave the placeholder, a later address for the same view wins over an earlier
 * slow one, and a separate ImageCache drops least recently used entries by byte size.
 */
#include "platform/images/ImageLoader.h"
#include "platform/foundation/MainLoop.h"
#include "platform/images/ImageCache.h"
#include "support/LocalServer.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

using namespace platform;
using platform::images::ImageCache;
using platform::images::ImageLoader;
using platform::ui::Color;
using platform::ui::Image;
using platform::ui::ImageView;

namespace {

// Encodes a solid-colour picture as PNG bytes through a temporary file named by process id, then
// deletes that file. The bytes are what the server routes return.
std::string pngOf(Color c, int w, int h) {
    auto img = Image::withColor(c, {double(w), double(h)});
    std::string path =
        std::filesystem::temp_directory_path() / ("tavex-img-" + std::to_string(::getpid()) + ".png");
    EXPECT_TRUE(img->writePng(path));
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::filesystem::remove(path);
    return bytes;
}

class ImageLoaderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Both caches are shared across tests, so they are cleared first; otherwise the first red
        // load could skip the network and hits would stay 0.
        ImageCache::shared().clearMemory();
        ImageCache::clearDisk();
        // The two pictures differ in size, red 4×3 and blue 2×2, so a test can tell which one
        // arrived from its pixel width.
        red = pngOf(Color::rgba(1, 0, 0), 4, 3);
        blue = pngOf(Color::rgba(0, 0, 1), 2, 2);
        server.server().Get("/red.png", [this](const httplib::Request&, httplib::Response& res) {
            // Counts network fetches of red; the memory and disk tests below rely on this staying
            // at 1.
            ++hits;
            res.set_content(red, "image/png");
        });
        server.server().Get("/slow-blue.png", [this](const httplib::Request&, httplib::Response& res) {
            // The 300 ms delay makes slow-blue answer after a red request that was made later.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            res.set_content(blue, "image/png");
        });
        server.server().Get("/text", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("not a picture", "text/plain");
        });
        server.start();
    }
    // Runs the loop until the completion has run.
    std::shared_ptr<Image> loadAndWait(const std::string& url) {
        bool done = false;
        std::shared_ptr<Image> got;
        ImageLoader::shared().load(url, [&](std::shared_ptr<Image> img, const std::string&) {
            got = img;
            done = true;
        });
        // Fails the test if the completion has not run within 10 seconds of main-loop time; got
        // stays null in that case.
        EXPECT_TRUE(MainLoop::runUntil([&] { return done; }, 10));
        return got;
    }
    support::LocalServer server;
    std::string red, blue;
    // Atomic because the handler increments it on the server's thread while the test reads it on
    // the main thread.
    std::atomic<int> hits{0};
};

TEST_F(ImageLoaderTest, PlaceholderThenPictureThenMemoryThenDisk) {
    auto placeholder = Image::withColor(Color::white(0.5), {1, 1});
    auto view = ui::View::make<ImageView>();
    bool done = false;
    ImageLoader::shared().setImage(view, server.url("/red.png"), placeholder,
                                   [&](std::shared_ptr<Image>, const std::string&) { done = true; });
    // The placeholder is set synchronously, before any fetch has finished.
    EXPECT_EQ(view->image(), placeholder);
    ASSERT_TRUE(MainLoop::runUntil([&] { return done; }, 10));
    ASSERT_TRUE(view->image());
    EXPECT_EQ(view->image()->pixelWidth(), 4);
    EXPECT_EQ(hits, 1);

    // A second view gets the picture from memory before the call returns.
    auto other = ui::View::make<ImageView>();
    ImageLoader::shared().setImage(other, server.url("/red.png"), placeholder);
    // The same pointer shows that the memory cache handed back the very object the first view
    // holds.
    EXPECT_EQ(other->image(), view->image());

    // Without the memory cache it comes from the disk, not the network.
    ASSERT_TRUE(MainLoop::runUntil(
        [&] { return std::filesystem::exists(ImageCache::diskPath(server.url("/red.png"))); }, 10));
    // After clearing memory, only the disk copy is left. hits staying at 1 below proves no second
    // request was made.
    ImageCache::shared().clearMemory();
    auto fromDisk = loadAndWait(server.url("/red.png"));
    ASSERT_TRUE(fromDisk);
    EXPECT_EQ(fromDisk->pixelHeight(), 3);
    EXPECT_EQ(hits, 1);
}

TEST_F(ImageLoaderTest, FailuresKeepThePlaceholder) {
    auto placeholder = Image::withColor(Color::white(0.5), {1, 1});
    for (std::string url : {server.url("/missing.png"), server.url("/text"),
                            std::string("http://127.0.0.1:1/x.png"), std::string()}) {
        SCOPED_TRACE(url);
        auto view = ui::View::make<ImageView>();
        bool done = false;
        // got starts as the placeholder, so the null check below proves the completion really
        // passed null.
        std::shared_ptr<Image> got = placeholder;
        ImageLoader::shared().setImage(view, url, placeholder,
                                       [&](std::shared_ptr<Image> img, const std::string&) {
                                           got = img;
                                           done = true;
                                       });
        ASSERT_TRUE(MainLoop::runUntil([&] { return done; }, 10));
        EXPECT_EQ(got, nullptr);
        EXPECT_EQ(view->image(), placeholder);
    }
}

TEST_F(ImageLoaderTest, ALaterAddressForTheSameViewWins) {
    auto view = ui::View::make<ImageView>();
    // This first request has no completion; only the later red request's completion ends the wait
    // below.
    ImageLoader::shared().setImage(view, server.url("/slow-blue.png"));
    bool done = false;
    ImageLoader::shared().setImage(view, server.url("/red.png"), nullptr,
                                   [&](std::shared_ptr<Image>, const std::string&) { done = true; });
    ASSERT_TRUE(MainLoop::runUntil([&] { return done; }, 10));
    // Let the slow one arrive too: it must not replace the newer picture.
    ASSERT_TRUE(loadAndWait(server.url("/slow-blue.png")));
    ASSERT_TRUE(view->image());
    EXPECT_EQ(view->image()->pixelWidth(), 4);
}

} // namespace

namespace {

TEST(ImageCacheTest, MemoryCacheDropsTheLeastRecentlyUsedPastItsLimit) {
    // 2 × 10 × 10 × 4 = 800 bytes, enough for two 10×10 pictures at 4 bytes per pixel.
    ImageCache cache(2 * 10 * 10 * 4); // room for two 10 x 10 pictures
    auto pic = [] { return Image::withColor(Color::black(), {10, 10}); };
    cache.storeInMemory("a", pic());
    cache.storeInMemory("b", pic());
    EXPECT_TRUE(cache.memoryImage("a")); // "a" is now the most recent
    // Because reading "a" refreshed it, "b" is the least recently used entry and is dropped to
    // make room for "c".
    cache.storeInMemory("c", pic());
    EXPECT_TRUE(cache.memoryImage("a"));
    EXPECT_FALSE(cache.memoryImage("b"));
    EXPECT_TRUE(cache.memoryImage("c"));
    EXPECT_EQ(cache.memoryBytes(), 2 * 400);
    // Storing an address again replaces it without counting it twice.
    cache.storeInMemory("c", pic());
    EXPECT_EQ(cache.memoryBytes(), 2 * 400);
}

} // namespace
