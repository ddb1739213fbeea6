/*
 * Keeps one process-wide data folder behind a mutex. setDataDir makes the path absolute and
 * normal, creates it and its subfolders, checks that it can be written, and only then publishes
 * it; each getter copies the folder under the lock and appends a fixed subpath.
 */
#include "platform/foundation/Paths.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <glib.h>
#include <mutex>
#include <unistd.h>

namespace platform {

namespace {
std::mutex mutex;
std::string dataFolder;

std::string folder() {
    std::lock_guard lock(mutex);
    return dataFolder;
}

bool makeFolder(const std::string& path, std::string* error) {
    if (g_mkdir_with_parents(path.c_str(), 0700) != 0) {
        if (error) *error = "cannot create folder " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}
} // namespace

bool Paths::setDataDir(const std::string& dir, std::string* error) {
    if (dir.empty()) {
        if (error) *error = "no data folder given";
        return false;
    }
    std::error_code ec;
    // If absolute() fails, the path is kept as given. Trailing slashes are then stripped, so
    // "/srv/data/" becomes "/srv/data" while "/" stays "/".
    std::string root = std::filesystem::absolute(dir, ec).lexically_normal().string();
    if (ec) root = dir;
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    // The empty suffix creates the root itself. Folders are made owner-only, existing ones are
    // accepted, and the first failure returns with its error.
    for (const char* sub : {"", "/Documents", "/Library", "/Library/Caches", "/tmp"})
        if (!makeFolder(root + sub, error)) return false;
    if (access(root.c_str(), W_OK) != 0) {
        if (error) *error = "cannot write to folder " + root + ": " + std::strerror(errno);
        return false;
    }
    // Reached only after every check has passed, so a failed call leaves the earlier folder in
    // place.
    std::lock_guard lock(mutex);
    dataFolder = root;
    return true;
}

std::string Paths::dataDir() {
    return folder();
}
std::string Paths::home() {
    return folder();
}
std::string Paths::documents() {
    return folder() + "/Documents";
}
std::string Paths::library() {
    return folder() + "/Library";
}
std::string Paths::caches() {
    return folder() + "/Library/Caches";
}
std::string Paths::temporary() {
    return folder() + "/tmp";
}

} // namespace platform
