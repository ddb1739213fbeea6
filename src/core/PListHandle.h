// The small lists and settings kept as property-list files in the documents folder: search
// history, favourites and the two user settings. No state: every change reads the whole file,
// changes it in memory and writes the whole file again atomically. Lists hold their newest entry
// first and no duplicates.
#pragma once
#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/Json.h"

class PListHandle {
  public:
    // Kind of a file: a list or a dictionary. Other kinds make the creating operations write nothing.
    enum PlistType { List = 1, Dictionary = 2 };
    // Shown each element of a list in order; the first it accepts is the one taken.
    using CheckBlock = std::function<bool(const platform::Json&)>;

    static std::string plistPath(const std::string& name);
    static bool plistFileExist(const std::string& name);

    // Write an empty list / dictionary (or one holding `data`) when the file is absent.
    static void createPListFile(const std::string& name, int kind);
    static void createPListFileWithData(const std::string& name, int kind, const platform::Json& data);

    // Removes the first equal element (or the first the test accepts), then inserts the value at
    // index 0. Creates the file when absent.
    static void addObjectToArrayValue(const std::string& name, const platform::Json& value);
    static void addObjectToArrayValueCheckBlock(const std::string& name, const platform::Json& value,
                                                const CheckBlock& check);

    static std::optional<platform::Json> getValueByBlock(const std::string& name, const CheckBlock& block);
    // The list's elements (an empty list for a missing file); -1 gives all, another limit the first
    // `limit` elements when there are that many.
    static platform::Json getAllValues(const std::string& name, int limit);

    // Removes the element at the index when the file exists; an index outside the list changes nothing.
    static void removeValueForIndex(const std::string& name, long index);
    // Removes the first element the test accepts; creates the file when absent.
    static void removeValueWithBlock(const std::string& name, const CheckBlock& check);
    // Empties an existing file as the kind says; a missing file stays missing.
    static void cleanPlist(const std::string& name, int kind);

    // Dictionary files.
    static void addObjectForKey(const std::string& name, const std::string& key, const platform::Json& value);
    static std::optional<platform::Json> getValueForKey(const std::string& name, const std::string& key);
    static void removeValueForKey(const std::string& name, const std::string& key);
};
