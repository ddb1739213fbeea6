/*
 * Implements the property-list store. Every change takes one process-wide lock, reads the whole
 * file through PropertyList, edits the value in memory and writes it back, while reads go to the
 * file without locking. A file is checked for its shape on reading, so a list file reads as
 * missing to the dictionary operations and the other way round. A failed write is only printed to
 * the console.
 */
#include "core/PListHandle.h"

#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>

using json = platform::Json;

namespace {

// Changes inside this process are serialised so that two whole-file cycles cannot lose each other's
// change; readers need no lock because every write replaces the file atomically.
std::mutex& changeLock() {
    static std::mutex lock;
    return lock;
}

// Kinds other than List and Dictionary give nothing, so the callers write no file for them.
std::optional<json> emptyOfKind(int kind) {
    if (kind == PListHandle::List) return json::array();
    if (kind == PListHandle::Dictionary) return json::object();
    return std::nullopt;
}

// The list in the file, or nothing when it is missing or holds no list.
std::optional<json> readList(const std::string& name) {
    auto value = platform::PropertyList::read(PListHandle::plistPath(name));
    if (!value || !value->is_array()) return std::nullopt;
    return value;
}

std::optional<json> readDictionary(const std::string& name) {
    auto value = platform::PropertyList::read(PListHandle::plistPath(name));
    if (!value || !value->is_object()) return std::nullopt;
    return value;
}

// The caller is not told of a failure; only the path is printed.
void write(const std::string& name, const json& value) {
    const std::string path = PListHandle::plistPath(name);
    if (!platform::PropertyList::write(path, value)) std::fprintf(stderr, "cannot write %s\n", path.c_str());
}

// Removes the first element the test accepts, if any.
void eraseFirst(json& list, const PListHandle::CheckBlock& check) {
    auto it = std::find_if(list.begin(), list.end(), check);
    if (it != list.end()) list.erase(it);
}

// The read, remove, insert and write all run under the lock, so no other change in this process
// can fall between reading and writing. A missing file, or one holding no list, starts from an
// empty list and is therefore created or replaced.
void insertFirst(const std::string& name, const json& value, const PListHandle::CheckBlock& check) {
    std::lock_guard lock(changeLock());
    json list = readList(name).value_or(json::array());
    eraseFirst(list, check);
    list.insert(list.begin(), value);
    write(name, list);
}

} // namespace

std::string PListHandle::plistPath(const std::string& name) {
    return platform::Paths::documents() + "/" + name;
}

bool PListHandle::plistFileExist(const std::string& name) {
    std::error_code ec;
    return std::filesystem::exists(plistPath(name), ec);
}

void PListHandle::createPListFile(const std::string& name, int kind) {
    std::lock_guard lock(changeLock());
    // Checked under the lock, so two creators cannot both find the file absent and both write it.
    if (plistFileExist(name)) return;
    if (auto empty = emptyOfKind(kind)) write(name, *empty);
}

void PListHandle::createPListFileWithData(const std::string& name, int kind, const json& data) {
    std::lock_guard lock(changeLock());
    if (plistFileExist(name)) return;
    // A list file holds `data` as its one element; a dictionary file is written only when `data`
    // is itself an object.
    if (kind == List)
        write(name, json::array({data}));
    else if (kind == Dictionary && data.is_object())
        write(name, data);
}

void PListHandle::addObjectToArrayValue(const std::string& name, const json& value) {
    // Whole-value JSON equality, so adding an entry again moves it to the front instead of
    // duplicating it.
    insertFirst(name, value, [&](const json& element) { return element == value; });
}

void PListHandle::addObjectToArrayValueCheckBlock(const std::string& name, const json& value,
                                                  const CheckBlock& check) {
    insertFirst(name, value, check);
}

std::optional<json> PListHandle::getValueByBlock(const std::string& name, const CheckBlock& block) {
    auto list = readList(name);
    if (!list) return std::nullopt;
    for (const auto& element : *list)
        if (block(element)) return element;
    return std::nullopt;
}

json PListHandle::getAllValues(const std::string& name, int limit) {
    json list = readList(name).value_or(json::array());
    // A negative limit gives the whole list, as does a list shorter than the limit; limit 3 on
    // five entries gives the first three.
    if (limit == -1 || limit < 0 || list.size() < static_cast<size_t>(limit)) return list;
    return json(list.begin(), list.begin() + limit);
}

void PListHandle::removeValueForIndex(const std::string& name, long index) {
    std::lock_guard lock(changeLock());
    if (!plistFileExist(name)) return;
    auto list = readList(name);
    // A negative or too-large index, or a file holding no list, returns without writing.
    if (!list || index < 0 || static_cast<size_t>(index) >= list->size()) return;
    list->erase(list->begin() + index);
    write(name, *list);
}

void PListHandle::removeValueWithBlock(const std::string& name, const CheckBlock& check) {
    std::lock_guard lock(changeLock());
    // Unlike removeValueForIndex, the list is written even when nothing matched, so a missing or
    // non-list file becomes an empty list.
    json list = readList(name).value_or(json::array());
    eraseFirst(list, check);
    write(name, list);
}

void PListHandle::cleanPlist(const std::string& name, int kind) {
    std::lock_guard lock(changeLock());
    if (!plistFileExist(name)) return;
    if (auto empty = emptyOfKind(kind)) write(name, *empty);
}

void PListHandle::addObjectForKey(const std::string& name, const std::string& key, const json& value) {
    std::lock_guard lock(changeLock());
    // A missing file, or one holding a list, starts from an empty dictionary, so the write
    // replaces it; an existing key is overwritten.
    json dic = readDictionary(name).value_or(json::object());
    dic[key] = value;
    write(name, dic);
}

std::optional<json> PListHandle::getValueForKey(const std::string& name, const std::string& key) {
    auto dic = readDictionary(name);
    if (!dic) return std::nullopt;
    auto it = dic->find(key);
    if (it == dic->end()) return std::nullopt;
    return *it;
}

void PListHandle::removeValueForKey(const std::string& name, const std::string& key) {
    std::lock_guard lock(changeLock());
    // A file that holds no dictionary is left as it is rather than replaced by an empty one.
    auto dic = readDictionary(name);
    if (!dic) return;
    dic->erase(key);
    write(name, *dic);
}
