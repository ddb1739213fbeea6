// A property check for fuzz targets: a broken property aborts, so libFuzzer records the input as
// a crash and the corpus replay fails, like any sanitizer report.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <glib.h>

#define FUZZ_EXPECT(condition)                                                                               \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #condition);           \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)

// Whether bytes are UTF-8 text; unlike GLib's validators, NUL counts as a character.
inline bool isUtf8(std::string_view bytes) {
    std::string copy(bytes);
    for (char& c : copy)
        if (c == '\0') c = ' ';
    return g_utf8_validate_len(copy.data(), copy.size(), nullptr);
}
