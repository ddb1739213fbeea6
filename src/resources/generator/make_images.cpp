// Writes the application's drawn pictures as PNG files: make_images <folder>.
#include <cstdio>
#include <string>

#include "resources/DrawnImages.h"

int main(int argc, char** argv) {
    std::string dir = argc > 1 ? argv[1] : ".";
    std::string error;
    int n = resources::writeDrawnImages(dir, &error);
    if (n < 0) {
        std::fprintf(stderr, "make_images: %s\n", error.c_str());
        return 1;
    }
    std::printf("%d images written to %s\n", n, dir.c_str());
    return 0;
}
