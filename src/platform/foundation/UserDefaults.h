// Small lasting settings of the application: a dictionary kept in a property-list file and written
// through on every change. standard() keeps its file under the data folder's Library/Preferences.
#pragma once
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Json.h"

namespace platform {

class UserDefaults {
  public:
    // <library>/Preferences/<bundle identifier>.plist of the current data folder.
    static UserDefaults& standard();
    // Defaults kept in the given file.
    explicit UserDefaults(std::string path);

    std::optional<platform::Json> objectForKey(const std::string& key);
    // Strings, and numbers as their text; nullopt otherwise.
    std::optional<std::string> stringForKey(const std::string& key);
    // false, 0 and 0.0 when absent or of no fitting kind.
    bool boolForKey(const std::string& key);
    long long integerForKey(const std::string& key);
    double doubleForKey(const std::string& key);

    // A null value removes the key.
    void setObject(const std::string& key, const platform::Json& value);
    void setBool(const std::string& key, bool value) { setObject(key, value); }
    void setInteger(const std::string& key, long long value) { setObject(key, value); }
    void setDouble(const std::string& key, double value) { setObject(key, value); }
    void removeObject(const std::string& key);
    // Writes the file again; false when it cannot be written.
    bool synchronize();

    std::string path();

  private:
    UserDefaults() = default;
    // Loads the file on first use, and again when the standard file moved with the data folder.
    void loadLocked();
    bool saveLocked();

    std::mutex mutex_;
    bool followsDataFolder_ = false;
    std::string path_;
    bool loaded_ = false;
    platform::Json values_ = platform::Json::object();
};

} // namespace platform
