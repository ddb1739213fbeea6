// Serves a folder with the local playback server until SIGINT or SIGTERM, for the throughput script:
//   serve_folder ROOT PORT [THREADS]
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/server/HTTPServer.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s ROOT PORT [THREADS]\n", argv[0]);
        return 2;
    }
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Blocked before the server's threads exist, so that only sigwait below takes them.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    platform::server::HTTPServer server;
    server.setDocumentRoot(argv[1]);
    server.setPort(static_cast<uint16_t>(std::atoi(argv[2])));
    if (argc > 3) server.setThreadCount(static_cast<size_t>(std::atoi(argv[3])));
    platform::server::ServerError error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "Error starting HTTP Server: %s\n", error.description.c_str());
        return 1;
    }
    std::printf("serving %s on 127.0.0.1:%u\n", argv[1], server.listeningPort());
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.stop();
    return 0;
}
