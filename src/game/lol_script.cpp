/*
 * Walks a script's JSON text once from front to back and fills a CLolScript with its keys, entries
 * and items. Read() opens the text with simdjson and gives the document to Root(), which hands the
 * first "keys" member to KeyList(), the first "data" member to Data() and other members to
 * Check(). Data() goes on to Hero() or SkinList(), which share ItemFields(). A false from a step
 * is passed straight up and ends the pass, with what was collected until then left in the script.
 * Entries point to items by index and texts are offsets, so the vectors may grow meanwhile.
 */
#include "game/lol_script.h"

#include <cjson/cJSON.h>
#include <simdjson.h>

#include <cstring>
#include <optional>
#include <utility>

#include "text/encoding.h"

// The header names its own constant so that it need not include simdjson; a library asking for
// more padding stops the build here.
static_assert(CLolScript::kReadPastEnd >= simdjson::SIMDJSON_PADDING);

namespace {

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
            if (!Field(member, field, key)) return false;
            Value& value = field.value();
            bool read;
            // The flag is set before the value is read, so a first "keys" of a useless kind still
            // shuts out a later one, which then only goes through Check().
            if (!m_script.keysFound && EqualsNoCase(key, "keys")) {
                m_script.keysFound = true;
                read = KeyList(value);
            } else if (!m_script.dataFound && EqualsNoCase(key, "data")) {
                m_script.dataFound = true;
                read = Data(value);
            } else {
                // One container, the root, lies around a member's value, hence nesting 1.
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
    bool Check(Value& value, int nesting) {
        Type type;
        // On-Demand tells the type from the value's first character alone, so each case below must
        // still parse the value to find out whether it is well formed.
        if (value.type().get(type)) return false;
        switch (type) {
            case Type::array: {
                simdjson::ondemand::array array;
                if (!MayOpen(nesting) || value.get_array().get(array)) return false;
                for (auto element : array) {
                    Value inner;
                    // The recursion goes no deeper than the nesting limit, as MayOpen() refuses
                    // before a further container is opened.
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
                    if (!Field(member, field, key) || !Check(field.value(), nesting + 1)) return false;
                }
                return true;
            }
            case Type::number: {
                double number;
                return !value.get_double().get(number);
            }
            case Type::string:
                return String(value, nullptr);
            case Type::boolean: {
                bool flag;
                return !value.get_bool().get(flag);
            }
            case Type::null: {
                bool null = false;
                // Both the error and the answer count: a word that merely starts with "n" must not
                // pass as null.
                return !value.is_null().get(null) && null;
            }
        }
        return false;
    }

    // The text of a key or string whose JSON form (from raw, after the
    // opening quote) holds no escape: the form itself, whose bytes stage 1
    // has checked (UTF-8, no raw control character), so it needs no decoding
    // and stays where it lies. Nothing when the form holds a backslash. The
    // form is closed before the document's closing NUL.
    static std::optional<std::string_view> Plain(const char* raw) {
        const char* end = raw + std::strcspn(raw, "\"\\");
        if (*end != '"') return std::nullopt;
        return std::string_view(raw, static_cast<std::size_t>(end - raw));
    }

    // A string value, checked; its text to *text when given.
    bool String(Value& value, CLolScript::Text* text) {
        // Looking at the raw token leaves the value unread, so either branch can still take it;
        // the 1 skips the opening quote.
        if (const auto plain = Plain(value.raw_json_token().data() + 1)) {
            simdjson::ondemand::raw_json_string form;
            if (value.get_raw_json_string().get(form)) return false;
            if (text != nullptr) *text = InDocument(*plain);
            return true;
        }
        std::string_view decoded;
        // Decoding also refuses malformed escapes, so it is done even when no text is wanted.
        if (value.get_string().get(decoded)) return false;
        if (text != nullptr) *text = Decoded(UpToNul(decoded));
        return true;
    }

    // Only for views that lie in the document itself, since the offset is measured from its start:
    // five bytes found 20 bytes in become {20, 5}.
    CLolScript::Text InDocument(std::string_view text) const {
        return {static_cast<std::uint32_t>(text.data() - m_script.m_document),
                static_cast<std::uint32_t>(text.size())};
    }

    // Copies a decoded text, because the view lies in a buffer of the parser, which is gone once
    // Read() returns. The offset is taken before appending: with 5 bytes stored, a 3-byte text
    // gets kDecoded | 5 and size 3, and View() tells by the top bit which store to look in.
    CLolScript::Text Decoded(std::string_view text) {
        const CLolScript::Text kept{
            CLolScript::Text::kDecoded | static_cast<std::uint32_t>(m_script.m_decoded.size()),
            static_cast<std::uint32_t>(text.size())};
        m_script.m_decoded.append(text);
        return kept;
    }

    // The next member of an object: its key (decoded, up to a U+0000) and its
    // value. plain: whether the key is its JSON form, lying in the document.
    template <class Member>
    static bool Field(Member& member, simdjson::ondemand::field& field, std::string_view& key,
                      bool* plain = nullptr) {
        if (std::move(member).get(field)) return false;
        // The raw key has to be examined first, as unescaped_key() uses it up.
        if (const auto form = Plain(field.key().raw())) {
            key = *form;
            if (plain != nullptr) *plain = true;
            return true;
        }
        if (field.unescaped_key().get(key)) return false;
        key = UpToNul(key);
        if (plain != nullptr) *plain = false;
        return true;
    }

    // The root's "keys": read while its values are strings, from the first on.
    bool KeyList(Value& value) {
        Type type;
        if (value.type().get(type)) return false;
        // Goes false at the first value that is not a string and stays so: ["1", "2", 3, "4"]
        // keeps "1" and "2", while "4" is merely checked.
        bool reading = true;
        const auto element = [&](Value& inner) {
            Type innerType;
            if (inner.type().get(innerType)) return false;
            if (reading && innerType == Type::string) {
                CLolScript::Text text;
                if (!String(inner, &text)) return false;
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
            // An object serves as a list too: its values are taken in order and its member names
            // dropped, though a malformed name still fails the read.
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
            bool plain = false;
            if (!Field(member, field, key, &plain)) return false;
            // Pushed before the value's kind is known, so every member has an entry, repeated keys
            // included, and Hero() and SkinList() find theirs at the back. A decoded key must be
            // copied, as it does not lie in the document.
            m_script.entries.push_back({.key = plain ? InDocument(key) : Decoded(key)});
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

    // A hero is a single item, appended before its members are read because ItemFields() writes to
    // the last one. With 7 items present, first is 7 and count 1.
    bool Hero(Value& value) {
        CLolScript::Entry& entry = m_script.entries.back();
        entry.usable = true;
        entry.first = static_cast<std::uint32_t>(m_script.items.size());
        entry.count = 1;
        m_script.items.emplace_back();
        return ItemFields(value, 2);
    }

    // The list's objects become consecutive items from first on; elements of other kinds are
    // checked but not counted. With 10 items present, [{...}, 5, {...}] gives first 10 and count
    // 2. An empty list is usable with count 0.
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
        // Separate flags are needed because an unset text does not show that its key was met: in
        // {"id": 7, "id": "8"} the first member wins and number stays not a string.
        bool numberSeen = false;
        bool nameSeen = false;
        for (auto member : object) {
            simdjson::ondemand::field field;
            std::string_view key;
            if (!Field(member, field, key)) return false;
            // Points into the last item, and holds through the read below because neither String()
            // nor Check() appends to items.
            CLolScript::Text* wanted = nullptr;
            if (!numberSeen && EqualsNoCase(key, m_script.m_skins ? "id" : "key")) {
                numberSeen = true;
                wanted = &m_script.items.back().number;
            } else if (!nameSeen && EqualsNoCase(key, "name")) {
                nameSeen = true;
                wanted = &m_script.items.back().name;
            }
            Value& inner = field.value();
            Type type;
            if (inner.type().get(type)) return false;
            const bool read =
                wanted != nullptr && type == Type::string ? String(inner, wanted) : Check(inner, nesting + 1);
            if (!read) return false;
        }
        return true;
    }

    // The script being filled, owned by the caller; friendship opens its document pointer and
    // decoded store to the pass.
    CLolScript& m_script;
};

// The parser lives only for this call, which is why the script keeps offsets and copies instead of
// simdjson's views. Too little capacity behind length makes iterate() fail, as does text its first
// stage refuses.
bool CLolScript::Read(std::size_t length, std::size_t capacity) {
    simdjson::ondemand::parser parser;
    simdjson::ondemand::document document;
    if (parser.iterate(simdjson::padded_string_view(m_document, length, capacity)).get(document))
        return false;
    return CLolScriptPass(*this).Root(document);
}
