// The base of every data model: fills a model's fields from a JSON object (with the class's key
// renames and the numeric, text and flag conversions below) and turns a model back into a
// dictionary under its field names.
//
// Filling: an absent key or a JSON null leaves a field unchanged. A number for a text field
// becomes its decimal text; a text for a number or flag field is parsed ("yes", "true", "no",
// "false" in any case for flags), and a text that does not parse leaves the field unchanged. A
// list for a list-of-models field becomes one model per element; an element that is not a
// dictionary becomes a model with no field set. Values of any other mismatched type are ignored.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Json.h"

#include "core/JsonReader.h"

// Declares a field with its getter `name()` and setter `Setter(value)`.
#define MODEL_FIELD(Type, name, Setter)                                                                      \
  public:                                                                                                    \
    const Type& name() const {                                                                               \
        return name##_;                                                                                      \
    }                                                                                                        \
    void Setter(Type value) {                                                                                \
        name##_ = std::move(value);                                                                          \
    }                                                                                                        \
                                                                                                             \
  private:                                                                                                   \
    Type name##_{};

using Text = std::optional<std::string>;
template <class T> using ModelList = std::optional<std::vector<std::shared_ptr<T>>>;

class FieldMapper;

class BaseModel {
  public:
    virtual ~BaseModel() = default;

    // Every field that has a value, under its field name (renames are not applied); numbers and
    // flags as JSON numbers and booleans, lists of models as lists of dictionaries.
    platform::Json toDictionary() const;

    // Fills the fields from a JSON object; anything that is not an object changes nothing.
    void fillFromDictionary(const platform::Json& dic);
    // The same, moving JSON values out of the object instead of copying them.
    void fillFromDictionary(platform::Json&& dic);

    // Field name -> JSON key, for the fields a class reads from a key of another name.
    virtual const std::map<std::string, std::string>& replacedKeyFromPropertyName() const;

  protected:
    // Presents every field to the mapper, in declaration order.
    virtual void mapFields(FieldMapper& m) = 0;
};

// Walks a model's fields either filling them from a dictionary or writing them into one.
class FieldMapper {
  public:
    enum class Mode { Fill, Dump };
    // When filling, `movable` says that values may be moved out of the source.
    FieldMapper(Mode mode, const BaseModel& model, const platform::Json* source, platform::Json* target,
                bool movable = false)
        : mode_(mode), renames_(model.replacedKeyFromPropertyName()), source_(source), target_(target),
          movable_(movable) {}

    void operator()(const char* name, Text& field);
    void operator()(const char* name, std::int64_t& field);
    void operator()(const char* name, std::uint64_t& field);
    void operator()(const char* name, float& field);
    void operator()(const char* name, bool& field);
    void operator()(const char* name, std::optional<std::int64_t>& field);   // a number that may be absent
    void operator()(const char* name, std::optional<platform::Json>& field); // any JSON value

    template <class T> void operator()(const char* name, ModelList<T>& field) {
        if (mode_ == Mode::Dump) {
            if (!field) return;
            platform::Json list = platform::Json::array();
            for (const auto& item : *field)
                list.push_back(item ? item->toDictionary() : platform::Json::object());
            (*target_)[name] = std::move(list);
            return;
        }
        const platform::Json* value = find(name);
        if (value && value->is_array()) field = T::arrayWithList(*value);
    }

  private:
    const platform::Json* find(const char* name) const; // the non-null value for the field, if any

    Mode mode_;
    const std::map<std::string, std::string>& renames_;
    const platform::Json* source_;
    platform::Json* target_;
    bool movable_;
};

// The class-level constructors every model shares.
template <class T> class MappedModel : public BaseModel {
  public:
    // A model filled from the dictionary; nothing for nothing, and a model with no field set for a
    // value that is not a dictionary.
    static std::shared_ptr<T> initWithDic(const std::optional<platform::Json>& dic) {
        if (!dic) return nullptr;
        auto model = std::make_shared<T>();
        model->fillFromDictionary(*dic);
        return model;
    }

    // The same after parsing UTF-8 JSON text; text that does not parse gives a model with no field set.
    static std::shared_ptr<T> initWithJson(std::string_view text) {
        auto model = std::make_shared<T>();
        if (auto dic = JsonReader::parse(text)) model->fillFromDictionary(std::move(*dic));
        return model;
    }

    // One model per element of a list (see the element rule above); nothing for a non-list.
    static ModelList<T> arrayWithList(const platform::Json& list) {
        if (!list.is_array()) return std::nullopt;
        std::vector<std::shared_ptr<T>> out;
        out.reserve(list.size());
        for (const auto& element : list)
            out.push_back(initWithDic(element));
        return out;
    }

    // The same from JSON text of a list.
    static ModelList<T> arrayWithJson(std::string_view text) {
        auto list = JsonReader::parse(text);
        return list ? arrayWithList(*list) : std::nullopt;
    }
};
