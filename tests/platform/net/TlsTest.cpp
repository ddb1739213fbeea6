// Certificates of https servers are checked: a self-signed one is refused.
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include "NetTestUtil.h"
#include "support/TempDir.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <httplib.h>

using platform::net::HttpError;
using platform::net::HttpRequest;

namespace {

TEST(RequestTls, SelfSignedCertificateIsRefused) {
    support::TempDir dir;
    const std::string cert = dir.file("cert.pem"), key = dir.file("key.pem");
    const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -addext "
                             "subjectAltName=IP:127.0.0.1 -keyout " +
                             key + " -out " + cert + " >/dev/null 2>&1";
    // Needs openssl on the PATH; any other exit status ends the test.
    ASSERT_EQ(std::system(make.c_str()), 0);

    httplib::SSLServer server(cert.c_str(), key.c_str());
    ASSERT_TRUE(server.is_valid());
    bool served = false;
    server.Get("/", [&](const httplib::Request&, httplib::Response& res) {
        served = true;
        res.set_content("secret", "text/plain");
    });
    // The port is picked free on loopback; listening runs on its own thread, awaited until
    // running.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    auto req = HttpRequest::create("https://127.0.0.1:" + std::to_string(port) + "/");
    ASSERT_TRUE(nettest::runAsync(req));
    server.stop();
    thread.join();

    ASSERT_TRUE(req->error());
    EXPECT_EQ(req->error()->kind, HttpError::ConnectionFailure) << req->error()->message;
    EXPECT_FALSE(served);
    // No bytes of the body may reach the request.
    EXPECT_TRUE(req->responseData().empty());
}

} // namespace
