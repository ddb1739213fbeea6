// Program entry: parses the command line, builds the platform and starts the application.
#include <cstdio>

int main(int, char**) {
    std::puts("tavex: the application window is not built yet; run scripts/demo for the demo operator.");
    return 0;
}
