#include "core/JsonReader.h"

#include <memory>

#include <simdjson.h>

using json = platform::Json;

static_assert(JsonReader::kPadding >= simdjson::SIMDJSON_PADDING);

namespace {

// Documents up to this size reuse one parser per thread; larger ones get their own, so that a
// rare large reply does not keep its buffers alive for the rest of the thread.
constexpr std::size_t kReusedCapacity = 1 << 20;

// The fast parser's own limit lets an empty innermost array one level further than a full one;
// its limit is set one above ours and the conversion counts the levels exactly.
constexpr std::size_t kFastParserDepth = JsonReader::kMaxDepth + 1;

// Non-negative integers become unsigned values, as nlohmann's own parser makes them. Sets
// `tooDeep` and stops at a container below the deepest level allowed.
json toJson(simdjson::dom::element e, std::size_t depth, bool& tooDeep) {
    using simdjson::dom::element_type;
    const element_type type = e.type();
    if ((type == element_type::OBJECT || type == element_type::ARRAY) && depth >= JsonReader::kMaxDepth) {
        tooDeep = true;
        return json();
    }
    switch (type) {
    case element_type::OBJECT: {
        json out(json::value_t::object);
        auto& members = out.get_ref<json::object_t&>();
        for (auto field : simdjson::dom::object(e))
            members.insert_or_assign(members.end(), std::string(field.key),
                                     toJson(field.value, depth + 1, tooDeep));
        return out;
    }
    case element_type::ARRAY: {
        simdjson::dom::array array(e);
        json out(json::value_t::array);
        auto& items = out.get_ref<json::array_t&>();
        items.reserve(array.size());
        for (auto item : array)
            items.push_back(toJson(item, depth + 1, tooDeep));
        return out;
    }
    case element_type::STRING:
        return json(std::string(std::string_view(e)));
    case element_type::INT64: {
        const std::int64_t n = std::int64_t(e);
        return n >= 0 ? json(static_cast<std::uint64_t>(n)) : json(n);
    }
    case element_type::UINT64:
        return json(std::uint64_t(e));
    case element_type::DOUBLE:
        return json(double(e));
    case element_type::BOOL:
        return json(bool(e));
    case element_type::NULL_VALUE:
        return json(nullptr);
    }
    return json();
}

// nlohmann's event parser, refusing nesting past the limit; it reads what the fast parser cannot
// hold (integers beyond 64 bits become doubles) and is iterative, so any depth of text is safe.
class DepthLimitedBuilder : public nlohmann::detail::json_sax_dom_parser<json> {
  public:
    explicit DepthLimitedBuilder(json& result) : json_sax_dom_parser(result, false) {}
    bool start_object(std::size_t n) { return enter() && json_sax_dom_parser::start_object(n); }
    bool start_array(std::size_t n) { return enter() && json_sax_dom_parser::start_array(n); }
    bool end_object() {
        --depth_;
        return json_sax_dom_parser::end_object();
    }
    bool end_array() {
        --depth_;
        return json_sax_dom_parser::end_array();
    }

  private:
    bool enter() { return ++depth_ <= JsonReader::kMaxDepth; }
    std::size_t depth_ = 0;
};

std::optional<json> parseSlowly(std::string_view text) {
    json result;
    DepthLimitedBuilder builder(result);
    if (!json::sax_parse(text, &builder, json::input_format_t::json, true) || result.is_discarded())
        return std::nullopt;
    return result;
}

std::optional<json> parseFast(const char* data, std::size_t size, bool padded) {
    thread_local simdjson::dom::parser reused(kReusedCapacity);
    std::unique_ptr<simdjson::dom::parser> own;
    simdjson::dom::parser* parser = &reused;
    if (size > kReusedCapacity) {
        own = std::make_unique<simdjson::dom::parser>();
        parser = own.get();
    }
    if (parser->max_depth() != kFastParserDepth &&
        parser->allocate(std::max<std::size_t>(size, 1), kFastParserDepth) != simdjson::SUCCESS)
        return std::nullopt;

    simdjson::dom::element root;
    const auto error = parser->parse(data, size, !padded).get(root);
    if (error == simdjson::SUCCESS) {
        bool tooDeep = false;
        json value = toJson(root, 0, tooDeep);
        if (tooDeep) return std::nullopt;
        return value;
    }
    if (error == simdjson::DEPTH_ERROR || error == simdjson::UTF8_ERROR) return std::nullopt;
    // Numbers outside 64 bits and anything else the fast parser turned down get a second reading.
    return parseSlowly(std::string_view(data, size));
}

} // namespace

std::optional<json> JsonReader::parse(std::string_view text) {
    return parseFast(text.data(), text.size(), false);
}

std::optional<json> JsonReader::parsePadded(const std::string& buffer) {
    return parseFast(buffer.data(), buffer.size(), buffer.capacity() - buffer.size() >= kPadding);
}
