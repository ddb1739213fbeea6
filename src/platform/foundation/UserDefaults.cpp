/*
 * Keeps a key-value dictionary behind a mutex and writes it through to a property-list file after
 * each change. Every public method takes the lock and calls loadLocked, which reads the file on
 * first use, and for the standard instance reads it again whenever the preferences path of the
 * data folder has changed. setObject and removeObject then call saveLocked. The typed getters all
 * go through objectForKey and convert whatever kind of value is stored.
 */
#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/Device.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"

#include <cstdlib>
#include <glib.h>

namespace platform {

namespace {
// Empty without a data folder: the values then last for this process only.
std::string standardPath() {
    // With no data folder the path is empty: loadLocked starts from an empty dictionary and
    // saveLocked writes nothing.
    if (Paths::dataDir().empty()) return {};
    return Paths::library() + "/Preferences/" + Device::current().bundleIdentifier() + ".plist";
}
} // namespace

UserDefaults& UserDefaults::standard() {
    // The instance is made once and never deleted. followsDataFolder_ makes every access recompute
    // the path, so the instance follows the data folder.
    static UserDefaults* defaults = [] {
        auto* d = new UserDefaults;
        d->followsDataFolder_ = true;
        return d;
    }();
    return *defaults;
}

UserDefaults::UserDefaults(std::string path) : path_(std::move(path)) {}

void UserDefaults::loadLocked() {
    if (followsDataFolder_) {
        std::string current = standardPath();
        // A changed path clears loaded_, so the new file is read below on this same call.
        if (current != path_) {
            path_ = current;
            loaded_ = false;
        }
    }
    if (loaded_) return;
    // loaded_ is set before the read, so a file that gives nothing is not read again on each
    // access.
    loaded_ = true;
    // With no path, a read that gives nothing, or a top level that is not an object, the
    // dictionary starts empty.
    auto kept = path_.empty() ? std::nullopt : PropertyList::read(path_);
    values_ = kept && kept->is_object() ? std::move(*kept) : platform::Json::object();
}

bool UserDefaults::saveLocked() {
    if (path_.empty()) return false;
    gchar* dir = g_path_get_dirname(path_.c_str());
    g_mkdir_with_parents(dir, 0700);
    g_free(dir);
    return PropertyList::write(path_, values_);
}

std::optional<platform::Json> UserDefaults::objectForKey(const std::string& key) {
    std::lock_guard lock(mutex_);
    loadLocked();
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return *it;
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) {
    auto v = objectForKey(key);
    if (!v) return std::nullopt;
    if (v->is_string()) return v->get<std::string>();
    if (v->is_number_integer()) return std::to_string(v->get<long long>());
    if (v->is_number_float()) return format("%g", v->get<double>());
    return std::nullopt;
}

bool UserDefaults::boolForKey(const std::string& key) {
    auto v = objectForKey(key);
    if (!v) return false;
    if (v->is_boolean()) return v->get<bool>();
    if (v->is_number()) return v->get<double>() != 0;
    if (v->is_string()) {
        const auto& s = v->get_ref<const std::string&>();
        // Besides the four words, any text whose leading integer is non-zero is true: "2" and "7
        // days" are true, while "no" and "0.9" are false.
        return s == "YES" || s == "yes" || s == "true" || s == "TRUE" || std::atoll(s.c_str()) != 0;
    }
    return false;
}

long long UserDefaults::integerForKey(const std::string& key) {
    auto v = objectForKey(key);
    if (!v) return 0;
    if (v->is_boolean()) return v->get<bool>() ? 1 : 0;
    if (v->is_number_integer()) return v->get<long long>();
    // Floats truncate toward zero: 2.9 gives 2 and -2.9 gives -2.
    if (v->is_number_float()) return static_cast<long long>(v->get<double>());
    if (v->is_string()) return std::atoll(v->get_ref<const std::string&>().c_str());
    return 0;
}

double UserDefaults::doubleForKey(const std::string& key) {
    auto v = objectForKey(key);
    if (!v) return 0;
    if (v->is_boolean()) return v->get<bool>() ? 1 : 0;
    if (v->is_number()) return v->get<double>();
    if (v->is_string()) return g_ascii_strtod(v->get_ref<const std::string&>().c_str(), nullptr);
    return 0;
}

void UserDefaults::setObject(const std::string& key, const platform::Json& value) {
    // Storing null deletes the key instead of storing it.
    if (value.is_null()) {
        removeObject(key);
        return;
    }
    std::lock_guard lock(mutex_);
    loadLocked();
    values_[key] = value;
    saveLocked();
}

void UserDefaults::removeObject(const std::string& key) {
    std::lock_guard lock(mutex_);
    loadLocked();
    // Only an actual removal rewrites the file; removing an absent key writes nothing.
    if (values_.erase(key)) saveLocked();
}

bool UserDefaults::synchronize() {
    std::lock_guard lock(mutex_);
    loadLocked();
    return saveLocked();
}

std::string UserDefaults::path() {
    std::lock_guard lock(mutex_);
    loadLocked();
    return path_;
}

} // namespace platform
