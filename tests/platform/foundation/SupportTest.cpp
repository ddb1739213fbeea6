#include "support/LocalServer.h"
#include "support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>

TEST(SupportTest, LocalServerAnswersOnItsOwnFreePortUntilStopped) {
    support::LocalServer one, two;
    for (auto* s : {&one, &two}) {
        s->server().Get("/x", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("hello " + req.get_param_value("n"), "text/plain");
        });
        s->start();
    }
    // Two servers started side by side get different ports.
    EXPECT_NE(one.port(), two.port());
    EXPECT_EQ(one.url("/x"), "http://127.0.0.1:" + std::to_string(one.port()) + "/x");
    httplib::Client client("127.0.0.1", one.port());
    auto res = client.Get("/x?n=1");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, "hello 1");
    one.stop();
    // After stop nothing answers, so Get returns an empty result.
    EXPECT_FALSE(client.Get("/x"));
}

TEST(SupportTest, TempDirIsRemovedWithItsContents) {
    std::string path;
    {
        support::TempDir dir;
        path = dir.path();
        std::filesystem::create_directories(dir.file("a/b"));
        EXPECT_TRUE(std::filesystem::is_directory(path + "/a/b"));
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}
