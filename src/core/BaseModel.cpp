/*
 * Implements the model base's conversions. One FieldMapper walks a model's fields through
 * mapFields: it either reads each field from a JSON object, using the class's key renames, or
 * writes each field into a fresh object. Texts are parsed through trimmed and parseNumber, and
 * integer fields go through integerOf, which tries an exact parse before falling back to a double.
 * Both fill entry points refuse a non-object before they build the mapper, so find can assume its
 * source is an object. The rvalue fill lets JSON-valued fields take their values by move.
 */
#include "core/BaseModel.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/NumberRange.h"

using json = platform::Json;

namespace {

// Strips blanks at both ends, then one leading '+', because from_chars accepts '-' but not '+'.
// For example, " +7 " becomes "7", while "++7" keeps a '+' and fails to parse later.
std::string_view trimmed(std::string_view text) {
    auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    return text;
}

// A finite number written in a text: blanks around it allowed, then the whole rest must parse.
// What a double cannot hold ("1e400", "inf", "nan") is no number, as it is no JSON number either.
std::optional<double> parseNumber(std::string_view text) {
    text = trimmed(text);
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A trailing rest such as "12abc" stops from_chars at 'a' and is refused. An out-of-range
    // value reports an error code. isfinite refuses the "inf" and "nan" that from_chars itself
    // accepts.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<double> numberOf(const json& v) {
    // Flags count as 1 or 0, so true fills a float field with 1 and a string field takes the text
    // route below.
    if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
    // Unsigned JSON values are read as their exact unsigned value before conversion. Above 2^53
    // the double may still round.
    if (v.is_number_unsigned()) return static_cast<double>(v.get<std::uint64_t>());
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) return parseNumber(v.get_ref<const std::string&>());
    return std::nullopt;
}

// Integers keep their exact value when the JSON or the text holds one; other numbers are truncated
// toward zero. Whatever lies beyond the field's range saturates at its nearest end.
template <class Int> std::optional<Int> integerOf(const json& v) {
    if (v.is_number_unsigned()) return number_range::toInteger<Int>(v.get<std::uint64_t>());
    if (v.is_number_integer()) return number_range::toInteger<Int>(v.get<std::int64_t>());
    // A text is first tried as an exact integer of the field's own type, so a long digit string
    // keeps digits a double would lose. Text such as "12.5", or text out of the type's range,
    // fails here and falls through to the double path below.
    if (v.is_string()) {
        const std::string_view s = trimmed(v.get_ref<const std::string&>());
        Int exact = 0;
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), exact);
        if (ec == std::errc() && end == s.data() + s.size() && !s.empty()) return exact;
    }
    // Floats, flags and non-integer texts arrive here. For example, 3.9 gives 3 and true gives 1,
    // saturated by toInteger.
    auto d = numberOf(v);
    if (!d) return std::nullopt;
    return number_range::toInteger<Int>(*d);
}

// Lowers byte by byte, so only single-byte letters change case.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

} // namespace

// Returns a function-local static, so the reference FieldMapper keeps stays valid. By default
// every field reads the key of its own name.
const std::map<std::string, std::string>& BaseModel::replacedKeyFromPropertyName() const {
    static const std::map<std::string, std::string> none;
    return none;
}

json BaseModel::toDictionary() const {
    json out = json::object();
    FieldMapper mapper(FieldMapper::Mode::Dump, *this, nullptr, &out);
    // Dumping only reads the fields.
    const_cast<BaseModel*>(this)->mapFields(mapper);
    return out;
}

void BaseModel::fillFromDictionary(const json& dic) {
    if (!dic.is_object()) return;
    FieldMapper mapper(FieldMapper::Mode::Fill, *this, &dic, nullptr);
    mapFields(mapper);
}

void BaseModel::fillFromDictionary(json&& dic) {
    if (!dic.is_object()) return;
    // Passing true marks the source as movable, so JSON-valued fields take values out of dic
    // instead of copying them. The caller's object may be left holding moved-from values.
    FieldMapper mapper(FieldMapper::Mode::Fill, *this, &dic, nullptr, true);
    mapFields(mapper);
}

const json* FieldMapper::find(const char* name) const {
    auto rename = renames_.find(name);
    // Renames are looked up by field name. A field with no rename reads the key of its own name.
    const std::string& key = rename == renames_.end() ? std::string(name) : rename->second;
    auto it = source_->find(key);
    // A JSON null counts as absent, so it never overwrites a field.
    if (it == source_->end() || it->is_null()) return nullptr;
    return &*it;
}

void FieldMapper::operator()(const char* name, Text& field) {
    if (mode_ == Mode::Dump) {
        if (field) (*target_)[name] = *field;
        return;
    }
    const json* v = find(name);
    if (!v) return;
    // Booleans become "1" or "0". An integral float under 1e15 prints as a plain integer (12.0
    // gives "12"), and other numbers take their JSON text (12.5 gives "12.5"). Arrays and objects
    // leave the field unchanged.
    if (v->is_string())
        field = v->get<std::string>();
    else if (v->is_boolean())
        field.emplace(1, v->get<bool>() ? '1' : '0');
    else if (v->is_number_float() && std::trunc(v->get<double>()) == v->get<double>() &&
             std::fabs(v->get<double>()) < 1e15)
        field = std::to_string(static_cast<std::int64_t>(v->get<double>())); // 12.0 reads as "12"
    else if (v->is_number())
        field = v->dump(); // decimal text, without locale
}

void FieldMapper::operator()(const char* name, std::int64_t& field) {
    if (mode_ == Mode::Dump) {
        (*target_)[name] = field;
        return;
    }
    // A text that does not parse, an array or an object leaves the field as it was.
    if (const json* v = find(name))
        if (auto n = integerOf<std::int64_t>(*v)) field = *n;
}

void FieldMapper::operator()(const char* name, std::uint64_t& field) {
    if (mode_ == Mode::Dump) {
        (*target_)[name] = field;
        return;
    }
    if (const json* v = find(name))
        if (auto n = integerOf<std::uint64_t>(*v)) field = *n;
}

void FieldMapper::operator()(const char* name, float& field) {
    if (mode_ == Mode::Dump) {
        (*target_)[name] = field;
        return;
    }
    // Converts through double, then toFloat. When toFloat returns nothing, the field keeps its
    // value.
    if (const json* v = find(name))
        if (auto n = numberOf(*v))
            if (auto f = number_range::toFloat(*n)) field = *f;
}

void FieldMapper::operator()(const char* name, bool& field) {
    if (mode_ == Mode::Dump) {
        (*target_)[name] = field;
        return;
    }
    const json* v = find(name);
    if (!v) return;
    // Words are compared case-insensitively, so "YES" is true. Any other text falls through to the
    // numeric parse: "0" is false, " 2 " is true and "maybe" changes nothing.
    if (v->is_string()) {
        const std::string word = lower(v->get<std::string>());
        if (word == "yes" || word == "true") {
            field = true;
            return;
        }
        if (word == "no" || word == "false") {
            field = false;
            return;
        }
    }
    // Any nonzero number is true. For example, 0.5 gives true.
    if (auto n = numberOf(*v)) field = *n != 0;
}

void FieldMapper::operator()(const char* name, std::optional<std::int64_t>& field) {
    if (mode_ == Mode::Dump) {
        // An empty optional is left out of the output rather than written as null.
        if (field) (*target_)[name] = *field;
        return;
    }
    if (const json* v = find(name))
        if (auto n = integerOf<std::int64_t>(*v)) field = *n;
}

void FieldMapper::operator()(const char* name, std::optional<json>& field) {
    if (mode_ == Mode::Dump) {
        if (field) (*target_)[name] = *field;
        return;
    }
    const json* v = find(name);
    if (!v) return;
    // Moving is allowed only when the source came through the rvalue fill, which is what makes the
    // const_cast valid.
    if (movable_)
        field = std::move(*const_cast<json*>(v)); // the source was handed over to be emptied
    else
        field = *v;
}
