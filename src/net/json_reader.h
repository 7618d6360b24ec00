#pragma once
// Reading of JSON replies over cJSON. Every reader of replies follows the same
// conventions: keys match ignoring ASCII case and the first match wins, a
// string is read only from an item of string type, numbers come from the
// item's integer value, and the tree is freed once the reply has been read.

#include <cjson/cJSON.h>

#include <memory>
#include <string>

struct CJsonDeleter {
    void operator()(cJSON* item) const { cJSON_Delete(item); }
};
// Owner of a whole cJSON tree (parsed or built).
using JsonTree = std::unique_ptr<cJSON, CJsonDeleter>;

// A cursor over one parsed document. Only the root is owned; the current
// object, the member iterator and the selected array point into it.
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

    // Copies the item's string value out when it is a string.
    static bool StringValue(const cJSON* item, std::string& out);
    // Copies the item's integer value out when it is a number.
    static bool IntValue(const cJSON* item, int& out);

    cJSON* Root() const { return m_root.get(); }
    cJSON* Current() const { return m_current; }
    cJSON* SelectedArray() const { return m_array; }

private:
    JsonTree m_root;
    cJSON* m_current = nullptr;
    cJSON* m_member = nullptr;
    cJSON* m_array = nullptr;
};
