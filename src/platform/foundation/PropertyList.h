// Property-list files as JSON values: XML plist version 1.0 written through libplist, replaced whole
// (temporary file, then rename) so a reader never sees half a file.
#pragma once
#include <optional>
#include <string>

#include "platform/foundation/Json.h"

namespace platform {

class PropertyList {
  public:
    // XML or binary plists. Dates come back as seconds since 1970, data as JSON binary.
    // nullopt when the file is missing or is no property list.
    static std::optional<platform::Json> read(const std::string& path);
    // Booleans, integers, reals, strings, arrays, dictionaries and binary (as data). A property list
    // has no null: null members of arrays and dictionaries are left out, and a null value is refused.
    [[nodiscard]] static bool write(const std::string& path, const platform::Json& value);

    // The same conversions on text, for callers that keep plists elsewhere.
    static std::optional<platform::Json> parse(const std::string& text);
    static std::optional<std::string> toXml(const platform::Json& value);
};

} // namespace platform
