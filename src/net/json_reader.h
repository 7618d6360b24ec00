#pragma once
// Reading of JSON replies over cJSON. Every reader of replies follows the same
// conventions: keys match ignoring ASCII case and the first match wins, a
// string is read only from an item of string type, numbers come from the
// item's integer value, and the tree is freed once the reply has been read.

#include <cjson/cJSON.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// The program's owner of a whole cJSON tree (parsed or built). The stand-in,
// which does not link this layer, spells its own the same way token for
// token, so the tests that link both see one definition.
struct CJsonDeleter {
    void operator()(cJSON* item) const noexcept { cJSON_Delete(item); }
};
using CJsonPtr = std::unique_ptr<cJSON, CJsonDeleter>;

// Member and element lookups over one document, with the same results as
// cJSON_GetObjectItem and cJSON_GetArrayItem but without their cost of a walk
// from the first child on every call: a reader that looks up every key of a
// large object, or every element of a large array in turn, stays linear in
// the size of the document.
//
// An object is searched from its first member for a few members; one that
// needs more is indexed once (its members sorted by key without ASCII case,
// document order kept among equal keys, so the first match still wins) and
// searched by halves from then on. Sorting rather than hashing keeps the
// worst case the same whatever keys a peer chooses. Element access remembers
// the last element reached, so walking an array by rising index costs one
// step per element.
//
// The document must not change while lookups are cached; Clear drops
// everything before the tree is freed.
class CJsonLookup {
public:
    // The first member of object whose key matches key ignoring ASCII case;
    // null when there is none or object has no members (arrays included).
    const cJSON* Member(const cJSON* object, const char* key);
    // Element index (0-based) of array; null when out of range.
    const cJSON* Element(const cJSON* array, int index);
    void Clear();

private:
    struct IndexEntry {
        const char* key;  // the member's own key text
        const cJSON* item;
    };
    struct Index {
        std::vector<IndexEntry> entries;  // by key, document order among equals
        // Members that an earlier member with the same key hides.
        std::unordered_set<const cJSON*> shadowed;
    };
    // Finds key in the index of m_lastObject and keeps the answer.
    void Search(const char* key);

    std::unordered_map<const cJSON*, Index> m_indexes;
    // The large object searched last, its index, the last member found in
    // it, and the last answer.
    const cJSON* m_lastObject = nullptr;
    const Index* m_lastIndex = nullptr;
    const cJSON* m_lastHit = nullptr;
    std::string m_lastKey;
    const cJSON* m_lastFound = nullptr;
    const cJSON* m_array = nullptr;    // the array of the last Element call
    const cJSON* m_element = nullptr;  // the element it reached
    int m_position = 0;                // and that element's index
};

// A cursor over one parsed document. Only the root is owned; the current
// object, the member iterator and the selected array point into it. Lookups
// go through a CJsonLookup, so reading every key of a large object costs time
// in proportion to the document, not to its square.
class CJsonReader {
public:
    CJsonReader() = default;
    CJsonReader(const CJsonReader&) = delete;
    CJsonReader& operator=(const CJsonReader&) = delete;
    CJsonReader(CJsonReader&& other) noexcept;
    CJsonReader& operator=(CJsonReader&& other) noexcept;
    ~CJsonReader() = default;

    // Drops any previous tree and parses text; root and current become the new
    // document. False (and an empty cursor) when the text is not JSON.
    bool Parse(const char* text);
    bool Parse(const std::string& text) { return Parse(text.c_str()); }

    // "root" (exactly) returns to the document; any other name selects that
    // member of the root, not of the current object. A failed select leaves
    // no current object.
    bool Select(const std::string& name);
    // Selects the member of the current object with that key as the array.
    bool SelectArray(const std::string& name);
    // Number of children (object members or array elements) of the member of
    // the current object with that key.
    bool GetMemberCount(const std::string& name, int& count) const;
    // current[objectName][key], when it is a string.
    bool GetString(const std::string& objectName, const std::string& key, std::string& out) const;
    // selectedArray[index][key], when it is a string.
    bool GetArrayItemString(int index, const std::string& key, std::string& out) const;
    // Walk the values (not the keys) of the current object's members in
    // document order; each is true while the member reached is a string.
    bool FirstString(std::string& out);
    bool NextString(std::string& out);

    // The first member of object (an item of this reader's document) whose
    // key matches ignoring ASCII case, as cJSON_GetObjectItem finds it.
    const cJSON* FindMember(const cJSON* object, const std::string& key) const;

    // Copies the item's string value out when it is a string.
    static bool StringValue(const cJSON* item, std::string& out);
    // Copies the item's integer value out when it is a number.
    static bool IntValue(const cJSON* item, int& out);

    cJSON* Root() const { return m_root.get(); }
    cJSON* Current() const { return m_current; }
    cJSON* SelectedArray() const { return m_array; }

private:
    CJsonPtr m_root;
    cJSON* m_current = nullptr;
    cJSON* m_member = nullptr;
    cJSON* m_array = nullptr;
    // Caches of lookups into m_root only; not shared between threads.
    mutable CJsonLookup m_lookup;
};
