// Program entry: parses the command line, builds the platform and starts the application.
#include <string>
#include <vector>

#include "app/AppRunner.h"
#include "platform/media/EngineMemory.h"

int main(int argc, char** argv) {
    // Before any thread starts: each played item's engine threads would otherwise keep arenas.
    platform::media::EngineMemory::limitHeap();
    std::vector<std::string> args(argv + 1, argv + argc);
    return runTavex(argc > 0 ? argv[0] : "tavex", args);
}
