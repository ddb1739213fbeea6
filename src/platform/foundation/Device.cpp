#include "platform/foundation/Device.h"

#include "platform/foundation/Paths.h"

#include <algorithm>
#include <cctype>
#include <glib.h>
#include <map>
#include <mutex>

namespace platform {

namespace {

std::mutex idMutex;

bool isUpperUuid(const std::string& s) {
    if (s.size() != 36) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? s[i] != '-'
                 : !(std::isdigit(static_cast<unsigned char>(s[i])) || (s[i] >= 'A' && s[i] <= 'F')))
            return false;
    }
    return true;
}

std::string freshIdentifier() {
    gchar* fresh = g_uuid_string_random();
    std::string id = fresh;
    g_free(fresh);
    std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return std::toupper(c); });
    return id;
}

// Reads the identifier kept in `name` under the library folder, making and keeping one when there is
// none (or what is there is not an identifier).
std::string keptIdentifier(const char* name) {
    std::lock_guard lock(idMutex);
    // Without a data folder nothing can be kept on disk: the identifier lasts for this process.
    static std::map<std::string, std::string> unkept;
    if (Paths::dataDir().empty()) {
        auto& id = unkept[name];
        if (id.empty()) id = freshIdentifier();
        return id;
    }
    std::string path = Paths::library() + "/" + name;
    gchar* contents = nullptr;
    if (g_file_get_contents(path.c_str(), &contents, nullptr, nullptr)) {
        std::string kept = g_strstrip(contents);
        g_free(contents);
        if (isUpperUuid(kept)) return kept;
    }
    std::string id = freshIdentifier();
    g_mkdir_with_parents(Paths::library().c_str(), 0700);
    g_file_set_contents(path.c_str(), id.c_str(), static_cast<gssize>(id.size()), nullptr);
    return id;
}

} // namespace

Device& Device::current() {
    static Device device;
    return device;
}

void Device::setIdiom(Idiom i) {
    idiom_ = i;
    screen_ = i == Idiom::Pad ? Size{768, 1024} : Size{320, 568};
}

std::string Device::identifierForVendor() const {
    return keptIdentifier("identifierForVendor");
}

std::string Device::advertisingIdentifier() const {
    return keptIdentifier("advertisingIdentifier");
}

} // namespace platform
