/*
 * Makes a uniquely named folder under the system temporary directory and removes it with
 * everything in it on destruction.
 */
#include "support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <glib.h>
#include <stdexcept>
#include <vector>

namespace support {

TempDir::TempDir(const std::string& prefix) {
    std::string tmpl = std::string(g_get_tmp_dir()) + "/" + prefix + "-XXXXXX";
    // mkdtemp rewrites the XXXXXX in place, so it needs a writable, null-terminated copy rather
    // than the string's own buffer.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("cannot make a temporary folder from " + tmpl);
    path_ = buf.data();
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

} // namespace support
