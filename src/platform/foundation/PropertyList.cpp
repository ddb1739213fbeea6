#include "platform/foundation/PropertyList.h"

#include <glib.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <locale.h>
#include <plist/plist.h>
#include <string_view>

namespace platform {

namespace {

using json = platform::Json;

// Seconds between 1970-01-01 and 2001-01-01, the epoch of plist dates.
constexpr double kPlistEpoch = 978307200.0;

// libplist prints and reads reals with the thread's locale; a decimal comma would corrupt them.
class CLocaleScope {
  public:
    CLocaleScope() : previous_(uselocale(cLocale())) {}
    ~CLocaleScope() { uselocale(previous_); }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

  private:
    static locale_t cLocale() {
        static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
        return loc;
    }
    locale_t previous_;
};

plist_t toNode(const json& v) {
    switch (v.type()) {
    case json::value_t::object: {
        plist_t dict = plist_new_dict();
        for (const auto& [key, member] : v.items())
            if (plist_t node = toNode(member)) plist_dict_set_item(dict, key.c_str(), node);
        return dict;
    }
    case json::value_t::array: {
        plist_t array = plist_new_array();
        for (const auto& member : v)
            if (plist_t node = toNode(member)) plist_array_append_item(array, node);
        return array;
    }
    case json::value_t::boolean:
        return plist_new_bool(v.get<bool>() ? 1 : 0);
    case json::value_t::number_integer:
        return plist_new_uint(static_cast<uint64_t>(v.get<int64_t>()));
    case json::value_t::number_unsigned: {
        uint64_t u = v.get<uint64_t>();
        // Above the signed range the XML writer would print a negative number; keep the magnitude.
        if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            return plist_new_real(static_cast<double>(u));
        return plist_new_uint(u);
    }
    case json::value_t::number_float:
        return plist_new_real(v.get<double>());
    case json::value_t::string:
        return plist_new_string(v.get_ref<const std::string&>().c_str());
    case json::value_t::binary: {
        const auto& bytes = v.get_binary();
        return plist_new_data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    default:
        return nullptr;
    }
}

// Text as the program keeps it, UTF-8 without NUL, whatever the file holds: a binary list may
// carry any bytes in its texts and keys. Bytes that are not UTF-8 become U+FFFD.
std::string utf8Text(const char* bytes, size_t length) {
    if (!bytes) return {};
    if (g_utf8_validate_len(bytes, length, nullptr)) return std::string(bytes, length);
    gchar* valid = g_utf8_make_valid(bytes, static_cast<gssize>(length));
    std::string out(valid);
    g_free(valid);
    return out;
}

json fromNode(plist_t node) {
    switch (plist_get_node_type(node)) {
    case PLIST_DICT: {
        json obj = json::object();
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
            char* key = nullptr;
            plist_t member = nullptr;
            plist_dict_next_item(node, it, &key, &member);
            if (!member) break;
            if (key) obj[utf8Text(key, strlen(key))] = fromNode(member);
            free(key);
        }
        free(it);
        return obj;
    }
    case PLIST_ARRAY: {
        json arr = json::array();
        for (uint32_t i = 0, n = plist_array_get_size(node); i < n; ++i)
            arr.push_back(fromNode(plist_array_get_item(node, i)));
        return arr;
    }
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return b != 0;
    }
    case PLIST_UINT: {
        uint64_t u = 0;
        plist_get_uint_val(node, &u);
        return static_cast<int64_t>(u);
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        // JSON has no number that is not finite: such a real reads as no value.
        return std::isfinite(d) ? json(d) : json();
    }
    case PLIST_STRING: {
        // Not the copying getter: it aborts on a text holding NUL (the text ends there).
        uint64_t length = 0;
        const char* s = plist_get_string_ptr(node, &length);
        return utf8Text(s, static_cast<size_t>(length));
    }
    case PLIST_DATA: {
        char* bytes = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &bytes, &length);
        std::vector<std::uint8_t> data(bytes, bytes + length);
        free(bytes);
        return json::binary(std::move(data));
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        return kPlistEpoch + sec + usec / 1e6;
    }
    case PLIST_UID: {
        uint64_t u = 0;
        plist_get_uid_val(node, &u);
        return u;
    }
    default:
        return nullptr;
    }
}

// A big-endian unsigned number of `size` bytes at `at`, when they lie inside the text.
std::optional<uint64_t> bigEndian(std::string_view text, uint64_t at, uint64_t size) {
    if (size == 0 || size > 8 || at > text.size() || size > text.size() - at) return std::nullopt;
    uint64_t value = 0;
    for (uint64_t i = 0; i < size; ++i)
        value = value << 8 | static_cast<unsigned char>(text[at + i]);
    return value;
}

// Whether a binary list holds a UTF-16 text with the character U+0000. libplist reads such a text
// as one holding NUL and aborts when it is a dictionary key, so such a list is refused as damaged.
bool hasUtf16Nul(std::string_view text) {
    if (text.size() < 8 + 32 || text.substr(0, 8) != "bplist00") return false;
    const uint64_t trailer = text.size() - 32;
    const auto offsetSize = bigEndian(text, trailer + 6, 1);
    const auto objects = bigEndian(text, trailer + 8, 8);
    const auto table = bigEndian(text, trailer + 24, 8);
    if (!offsetSize || !objects || !table || *offsetSize == 0 || *offsetSize > 8 ||
        *objects > text.size() / *offsetSize)
        return false;
    for (uint64_t i = 0; i < *objects; ++i) {
        const auto offset = bigEndian(text, *table + i * *offsetSize, *offsetSize);
        const auto marker = offset ? bigEndian(text, *offset, 1) : std::nullopt;
        if (!marker || (*marker & 0xF0) != 0x60) continue;
        uint64_t count = *marker & 0x0F, start = *offset + 1;
        if (count == 0x0F) { // the count follows as an integer object
            const auto intMarker = bigEndian(text, start, 1);
            if (!intMarker || (*intMarker & 0xF0) != 0x10 || (*intMarker & 0x0F) > 3) continue;
            const uint64_t size = uint64_t{1} << (*intMarker & 0x0F);
            const auto n = bigEndian(text, start + 1, size);
            if (!n) continue;
            count = *n;
            start += 1 + size;
        }
        for (uint64_t unit = 0; unit < count; ++unit) {
            const auto code = bigEndian(text, start + unit * 2, 2);
            if (!code) break;
            if (*code == 0) return true;
        }
    }
    return false;
}

} // namespace

std::optional<json> PropertyList::parse(const std::string& text) {
    if (text.empty() || text.size() > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    if (hasUtf16Nul(text)) return std::nullopt;
    CLocaleScope cLocale;
    plist_t root = nullptr;
    plist_from_memory(text.data(), static_cast<uint32_t>(text.size()), &root);
    if (!root) return std::nullopt;
    json out = fromNode(root);
    plist_free(root);
    return out;
}

std::optional<std::string> PropertyList::toXml(const json& value) {
    plist_t root = toNode(value);
    if (!root) return std::nullopt;
    char* xml = nullptr;
    uint32_t length = 0;
    CLocaleScope cLocale;
    plist_to_xml(root, &xml, &length);
    plist_free(root);
    if (!xml) return std::nullopt;
    std::string out(xml, length);
    plist_to_xml_free(xml);
    return out;
}

std::optional<json> PropertyList::read(const std::string& path) {
    gchar* contents = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr)) return std::nullopt;
    std::string text(contents, length);
    g_free(contents);
    return parse(text);
}

bool PropertyList::write(const std::string& path, const json& value) {
    auto xml = toXml(value);
    if (!xml) return false;
    // Writes a temporary file beside the target and renames it over the target.
    return g_file_set_contents(path.c_str(), xml->data(), static_cast<gssize>(xml->size()), nullptr);
}

} // namespace platform
