#pragma once
// CLolScript: what one League of Legends data script holds for the
// catalogue, taken in one pass over its text with simdjson's On-Demand
// reader, without a tree: the string values at the head of the root's "keys"
// member, and for each member of its "data" object the hero ("key" and
// "name") or the skin list (each element's "id" and "name"). As with every
// lookup by key, the first member whose key matches (decoded, up to a U+0000,
// ignoring ASCII case) wins, whatever its value is.
//
// The pass visits and checks every value, read or not, so that simdjson
// refuses every text cJSON refuses (On-Demand checks only what it is asked
// for). simdjson also refuses texts cJSON reads: a raw control character in a
// string, a control byte as white space, a byte that is not UTF-8 anywhere in
// the text, the numbers "01" and "1.", a \u escape without hex digits, a byte
// order mark; the catalogue reads those with cJSON's tree (lol_tree.h).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CLolScript {
public:
    // A text kept: where it lies in the document or, when its JSON form holds
    // escapes, in the script's own store of decoded texts. Kept small: a
    // skins script holds thousands.
    struct Text {
        static constexpr std::uint32_t kNotString = UINT32_MAX;
        static constexpr std::uint32_t kDecoded = 0x80000000u;  // documents stay below 2 GB
        std::uint32_t at = 0;
        std::uint32_t size = kNotString;
        bool IsString() const { return size != kNotString; }
    };
    struct Item {  // a hero, or one skin of a list
        Text number;
        Text name;
    };
    struct Entry {  // a member of "data"
        Text key;
        bool usable = false;  // a hero object, or a skin list (an array)
        std::uint32_t first = 0;
        std::uint32_t count = 0;
    };

    // The bytes past a text's end that simdjson may read.
    static constexpr std::size_t kReadPastEnd = 64;

    // document: the JSON text; it is not changed, and must stay as long as
    // this does.
    CLolScript(bool skins, const char* document) : m_skins(skins), m_document(document) {}

    // Reads the text's length bytes (up to, not with, its first NUL), with
    // capacity bytes readable from its start (at least kReadPastEnd more).
    // False when simdjson refuses the text; what was taken is then of no
    // use. A root that is not an object reads, with nothing found.
    bool Read(std::size_t length, std::size_t capacity);

    std::string_view View(const Text& text) const {
        if (text.at & Text::kDecoded) return {m_decoded.data() + (text.at & ~Text::kDecoded), text.size};
        return {m_document + text.at, text.size};
    }

    bool keysFound = false;
    bool dataFound = false;
    std::vector<Text> keys;  // empty unless the list starts with a string
    std::vector<Entry> entries;
    std::vector<Item> items;

private:
    friend class CLolScriptPass;

    bool m_skins;
    const char* m_document;
    std::string m_decoded;  // texts whose JSON form holds escapes, decoded
};
