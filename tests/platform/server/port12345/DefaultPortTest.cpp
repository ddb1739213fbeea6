// The playback server takes 12345 unless told otherwise, and gives it back on stop.
#include "platform/server/HTTPServer.h"
#include "support/TempDir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <httplib.h>

TEST(HTTPServerPort12345, DefaultPortIsThePlaybackPort) {
    support::TempDir dir;
    std::ofstream(dir.file("a.m3u8")) << "#EXTM3U\n";
    platform::server::HTTPServer server;
    server.setDocumentRoot(dir.path());
    platform::server::ServerError error;
    ASSERT_TRUE(server.start(&error)) << error.description;
    EXPECT_EQ(server.listeningPort(), 12345);
    httplib::Client client("127.0.0.1", 12345);
    auto res = client.Get("/a.m3u8");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, "#EXTM3U\n");
    server.stop();
    platform::server::HTTPServer again; // the port is free again at once
    again.setDocumentRoot(dir.path());
    EXPECT_TRUE(again.start(&error)) << error.description;
}
