#include "game/lol_script.h"

#include <cjson/cJSON.h>
#include <simdjson.h>

#include <cstring>
#include <utility>

static_assert(CLolScript::kReadPastEnd >= simdjson::SIMDJSON_PADDING);

namespace {

bool IsWord(std::string_view key, std::string_view lowerWord) {
    if (key.size() != lowerWord.size()) return false;
    for (std::size_t i = 0; i < key.size(); ++i) {
        char c = key[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        if (c != lowerWord[i]) return false;
    }
    return true;
}

// cJSON's strings are C strings: a text holding U+0000 ends there, keys and
// values alike.
std::string_view UpToNul(std::string_view text) {
    const std::size_t nul = text.find('\0');
    return nul == std::string_view::npos ? text : text.substr(0, nul);
}

}  // namespace

// The pass over one text, into its script.
class CLolScriptPass {
public:
    explicit CLolScriptPass(CLolScript& script) : m_script(script) {}

    bool Root(simdjson::ondemand::document& document) {
        Type type;
        if (document.type().get(type)) return false;
        // A root of another kind holds no catalogue, whatever follows it.
        if (type != Type::object) return true;
        simdjson::ondemand::object root;
        if (document.get_object().get(root)) return false;
        for (auto member : root) {
            simdjson::ondemand::field field;
            std::string_view key;
            if (std::move(member).get(field) || field.unescaped_key().get(key)) return false;
            key = UpToNul(key);
            Value& value = field.value();
            bool read;
            if (!m_script.keysFound && IsWord(key, "keys")) {
                m_script.keysFound = true;
                read = KeyList(value);
            } else if (!m_script.dataFound && IsWord(key, "data")) {
                m_script.dataFound = true;
                read = Data(value);
            } else {
                read = Check(value, 1);
            }
            if (!read) return false;
        }
        return true;
    }

private:
    using Value = simdjson::ondemand::value;
    using Type = simdjson::ondemand::json_type;

    // A container at nesting (the containers around it) opens one level more;
    // cJSON refuses the level past its limit.
    static bool MayOpen(int nesting) { return nesting < CJSON_NESTING_LIMIT; }

    // Checks a value nothing is read from, all of it.
    static bool Check(Value& value, int nesting) {
        Type type;
        if (value.type().get(type)) return false;
        switch (type) {
            case Type::array: {
                simdjson::ondemand::array array;
                if (!MayOpen(nesting) || value.get_array().get(array)) return false;
                for (auto element : array) {
                    Value inner;
                    if (std::move(element).get(inner) || !Check(inner, nesting + 1)) return false;
                }
                return true;
            }
            case Type::object: {
                simdjson::ondemand::object object;
                if (!MayOpen(nesting) || value.get_object().get(object)) return false;
                for (auto member : object) {
                    simdjson::ondemand::field field;
                    std::string_view key;
                    if (std::move(member).get(field) || field.unescaped_key().get(key)) return false;
                    if (!Check(field.value(), nesting + 1)) return false;
                }
                return true;
            }
            case Type::number: {
                double number;
                return !value.get_double().get(number);
            }
            case Type::string: {
                std::string_view text;
                return !value.get_string().get(text);
            }
            case Type::boolean: {
                bool flag;
                return !value.get_bool().get(flag);
            }
            case Type::null: {
                bool null = false;
                return !value.is_null().get(null) && null;
            }
        }
        return false;
    }

    // Keeps the decoded text of a string whose JSON form starts at raw (after
    // the quote). A form without a backslash in its first text.size() bytes
    // is the text itself (every escape is longer than what it stands for),
    // so it stays where it is.
    CLolScript::Text Keep(const char* raw, std::string_view text) {
        if (std::memchr(raw, '\\', text.size()) == nullptr)
            return {static_cast<std::uint32_t>(raw - m_script.m_document),
                    static_cast<std::uint32_t>(text.size())};
        text = UpToNul(text);
        const CLolScript::Text kept{
            CLolScript::Text::kDecoded | static_cast<std::uint32_t>(m_script.m_decoded.size()),
            static_cast<std::uint32_t>(text.size())};
        m_script.m_decoded.append(text);
        return kept;
    }

    // A string value's text, to keep.
    bool String(Value& value, CLolScript::Text& text) {
        const std::string_view raw = value.raw_json_token();
        std::string_view decoded;
        if (value.get_string().get(decoded)) return false;
        text = Keep(raw.data() + 1, decoded);
        return true;
    }

    // The next member of an object: its key (decoded, up to a U+0000) and its
    // value. raw: where the key's JSON form starts, when asked for.
    template <class Member>
    static bool Field(Member& member, simdjson::ondemand::field& field, std::string_view& key,
                      const char** raw = nullptr) {
        if (std::move(member).get(field)) return false;
        if (raw != nullptr) *raw = field.key().raw();
        if (field.unescaped_key().get(key)) return false;
        key = UpToNul(key);
        return true;
    }

    // The root's "keys": read while its values are strings, from the first on.
    bool KeyList(Value& value) {
        Type type;
        if (value.type().get(type)) return false;
        bool reading = true;
        const auto element = [&](Value& inner) {
            Type innerType;
            if (inner.type().get(innerType)) return false;
            if (reading && innerType == Type::string) {
                CLolScript::Text text;
                if (!String(inner, text)) return false;
                m_script.keys.push_back(text);
                return true;
            }
            reading = false;
            return Check(inner, 2);
        };
        if (type == Type::array) {
            simdjson::ondemand::array array;
            if (!MayOpen(1) || value.get_array().get(array)) return false;
            for (auto item : array) {
                Value inner;
                if (std::move(item).get(inner) || !element(inner)) return false;
            }
            return true;
        }
        if (type == Type::object) {
            simdjson::ondemand::object object;
            if (!MayOpen(1) || value.get_object().get(object)) return false;
            for (auto member : object) {
                simdjson::ondemand::field field;
                std::string_view key;
                if (!Field(member, field, key) || !element(field.value())) return false;
            }
            return true;
        }
        return Check(value, 1);
    }

    // The root's "data": one member per hero or skin list.
    bool Data(Value& value) {
        Type type;
        if (value.type().get(type)) return false;
        if (type != Type::object) return Check(value, 1);
        simdjson::ondemand::object object;
        if (!MayOpen(1) || value.get_object().get(object)) return false;
        for (auto member : object) {
            simdjson::ondemand::field field;
            std::string_view key;
            const char* raw = nullptr;
            if (!Field(member, field, key, &raw)) return false;
            m_script.entries.push_back({.key = Keep(raw, key)});
            Value& inner = field.value();
            Type innerType;
            if (inner.type().get(innerType)) return false;
            bool read;
            if (!m_script.m_skins && innerType == Type::object)
                read = Hero(inner);
            else if (m_script.m_skins && innerType == Type::array)
                read = SkinList(inner);
            else
                read = Check(inner, 2);
            if (!read) return false;
        }
        return true;
    }

    bool Hero(Value& value) {
        CLolScript::Entry& entry = m_script.entries.back();
        entry.usable = true;
        entry.first = static_cast<std::uint32_t>(m_script.items.size());
        entry.count = 1;
        m_script.items.emplace_back();
        return ItemFields(value, 2);
    }

    bool SkinList(Value& value) {
        CLolScript::Entry& entry = m_script.entries.back();
        entry.usable = true;
        entry.first = static_cast<std::uint32_t>(m_script.items.size());
        simdjson::ondemand::array array;
        if (!MayOpen(2) || value.get_array().get(array)) return false;
        for (auto element : array) {
            Value inner;
            Type type;
            if (std::move(element).get(inner) || inner.type().get(type)) return false;
            if (type != Type::object) {
                if (!Check(inner, 3)) return false;
                continue;
            }
            ++m_script.entries.back().count;
            m_script.items.emplace_back();
            if (!ItemFields(inner, 3)) return false;
        }
        return true;
    }

    // The members of a hero or skin (an object at nesting) into the last item.
    bool ItemFields(Value& value, int nesting) {
        simdjson::ondemand::object object;
        if (!MayOpen(nesting) || value.get_object().get(object)) return false;
        bool numberSeen = false;
        bool nameSeen = false;
        for (auto member : object) {
            simdjson::ondemand::field field;
            std::string_view key;
            if (!Field(member, field, key)) return false;
            CLolScript::Text* wanted = nullptr;
            if (!numberSeen && IsWord(key, m_script.m_skins ? "id" : "key")) {
                numberSeen = true;
                wanted = &m_script.items.back().number;
            } else if (!nameSeen && IsWord(key, "name")) {
                nameSeen = true;
                wanted = &m_script.items.back().name;
            }
            Value& inner = field.value();
            Type type;
            if (inner.type().get(type)) return false;
            const bool read = wanted != nullptr && type == Type::string ? String(inner, *wanted)
                                                                        : Check(inner, nesting + 1);
            if (!read) return false;
        }
        return true;
    }

    CLolScript& m_script;
};

bool CLolScript::Read(std::size_t length, std::size_t capacity) {
    simdjson::ondemand::parser parser;
    simdjson::ondemand::document document;
    if (parser.iterate(simdjson::padded_string_view(m_document, length, capacity)).get(document))
        return false;
    return CLolScriptPass(*this).Root(document);
}
