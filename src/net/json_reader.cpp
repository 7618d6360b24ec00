#include "net/json_reader.h"

#include <algorithm>
#include <utility>

namespace {

// Members searched in place before an object is worth an index: the objects
// of a reply (a hero, a skin, an area) have fewer than this.
constexpr int kScanBeforeIndex = 16;

unsigned char FoldAscii(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

// strcmp over keys with ASCII letters folded to lower case.
int CompareFolded(const char* a, const char* b) {
    const auto* x = reinterpret_cast<const unsigned char*>(a);
    const auto* y = reinterpret_cast<const unsigned char*>(b);
    for (; FoldAscii(*x) == FoldAscii(*y); ++x, ++y)
        if (*x == '\0') return 0;
    return FoldAscii(*x) - FoldAscii(*y);
}

}  // namespace

const cJSON* CJsonLookup::Member(const cJSON* object, const char* key) {
    if (object == nullptr || key == nullptr) return nullptr;
    // Readers ask one large object for many keys in a row, often the same
    // key twice (a hero's "key", then its "name"), and often in the order of
    // its members: its index is kept at hand.
    if (object == m_lastObject) {
        if (m_lastKey != key) Search(key);
        return m_lastFound;
    }
    // The few members of a small object are searched in place.
    const cJSON* item = object->child;
    for (int scanned = 0; item != nullptr && scanned < kScanBeforeIndex; ++scanned, item = item->next)
        if (item->string != nullptr && CompareFolded(item->string, key) == 0) return item;
    if (item == nullptr) return nullptr;  // all members seen

    auto found = m_indexes.find(object);
    if (found == m_indexes.end()) {
        Index index;
        for (const cJSON* member = object->child; member != nullptr; member = member->next)
            if (member->string != nullptr) index.entries.push_back({member->string, member});
        // Stable: among equal keys the first in the document stays first.
        std::stable_sort(index.entries.begin(), index.entries.end(), [](const IndexEntry& a, const IndexEntry& b) {
            return CompareFolded(a.key, b.key) < 0;
        });
        for (std::size_t i = 1; i < index.entries.size(); ++i)
            if (CompareFolded(index.entries[i - 1].key, index.entries[i].key) == 0)
                index.shadowed.insert(index.entries[i].item);
        found = m_indexes.emplace(object, std::move(index)).first;
    }
    m_lastObject = object;
    m_lastIndex = &found->second;  // map nodes stay where they are
    m_lastHit = nullptr;
    Search(key);
    return m_lastFound;
}

void CJsonLookup::Search(const char* key) {
    const Index& index = *m_lastIndex;
    m_lastKey = key;
    // The member after the last one found, when it has the key and no
    // earlier member does, is the answer the index would give.
    const cJSON* next = m_lastHit != nullptr ? m_lastHit->next : nullptr;
    if (next != nullptr && next->string != nullptr && CompareFolded(next->string, key) == 0 &&
        (index.shadowed.empty() || !index.shadowed.contains(next))) {
        m_lastFound = m_lastHit = next;
        return;
    }
    const auto at = std::lower_bound(index.entries.begin(), index.entries.end(), key,
                                     [](const IndexEntry& entry, const char* wanted) {
                                         return CompareFolded(entry.key, wanted) < 0;
                                     });
    m_lastFound = at != index.entries.end() && CompareFolded(at->key, key) == 0 ? at->item : nullptr;
    if (m_lastFound != nullptr) m_lastHit = m_lastFound;
}

const cJSON* CJsonLookup::Element(const cJSON* array, int index) {
    if (array == nullptr || index < 0) return nullptr;
    const cJSON* item = array->child;
    int position = 0;
    if (array == m_array && index >= m_position) {
        item = m_element;
        position = m_position;
    }
    for (; item != nullptr && position < index; ++position) item = item->next;
    if (item == nullptr) return nullptr;
    m_array = array;
    m_element = item;
    m_position = position;
    return item;
}

void CJsonLookup::Clear() {
    m_indexes.clear();
    m_lastObject = nullptr;
    m_lastIndex = nullptr;
    m_lastHit = nullptr;
    m_lastKey.clear();
    m_lastFound = nullptr;
    m_array = nullptr;
    m_element = nullptr;
    m_position = 0;
}

CJsonReader::CJsonReader(CJsonReader&& other) noexcept
    : m_root(std::move(other.m_root)),
      m_current(std::exchange(other.m_current, nullptr)),
      m_member(std::exchange(other.m_member, nullptr)),
      m_array(std::exchange(other.m_array, nullptr)),
      m_lookup(std::move(other.m_lookup)) {
    other.m_lookup.Clear();
}

CJsonReader& CJsonReader::operator=(CJsonReader&& other) noexcept {
    if (this != &other) {
        m_lookup = std::move(other.m_lookup);
        other.m_lookup.Clear();
        m_root = std::move(other.m_root);
        m_current = std::exchange(other.m_current, nullptr);
        m_member = std::exchange(other.m_member, nullptr);
        m_array = std::exchange(other.m_array, nullptr);
    }
    return *this;
}

bool CJsonReader::Parse(const char* text) {
    m_current = m_member = m_array = nullptr;
    m_lookup.Clear();  // before the tree its entries point into goes
    m_root.reset();
    if (text == nullptr) return false;
    m_root.reset(cJSON_Parse(text));
    m_current = m_root.get();
    return m_root != nullptr;
}

// The tree is ours and is never changed after parsing, so handing out
// non-const items found through const lookups is sound.
const cJSON* CJsonReader::FindMember(const cJSON* object, const std::string& key) const {
    return m_lookup.Member(object, key.c_str());
}

bool CJsonReader::Select(const std::string& name) {
    if (name == "root") {
        m_current = m_root.get();
    } else {
        m_current = const_cast<cJSON*>(FindMember(m_root.get(), name));
    }
    return m_current != nullptr;
}

bool CJsonReader::SelectArray(const std::string& name) {
    if (m_current == nullptr) return false;
    m_array = const_cast<cJSON*>(FindMember(m_current, name));
    return m_array != nullptr;
}

bool CJsonReader::GetMemberCount(const std::string& name, int& count) const {
    if (m_current == nullptr) return false;
    const cJSON* item = FindMember(m_current, name);
    if (item == nullptr) return false;
    count = cJSON_GetArraySize(item);
    return true;
}

bool CJsonReader::GetString(const std::string& objectName, const std::string& key, std::string& out) const {
    if (m_current == nullptr) return false;
    const cJSON* object = FindMember(m_current, objectName);
    if (object == nullptr) return false;
    return StringValue(FindMember(object, key), out);
}

bool CJsonReader::GetArrayItemString(int index, const std::string& key, std::string& out) const {
    if (m_array == nullptr || index < 0) return false;
    const cJSON* element = m_lookup.Element(m_array, index);
    if (element == nullptr) return false;
    return StringValue(FindMember(element, key), out);
}

bool CJsonReader::FirstString(std::string& out) {
    m_member = m_current ? m_current->child : nullptr;
    return StringValue(m_member, out);
}

bool CJsonReader::NextString(std::string& out) {
    if (m_member == nullptr) return false;
    m_member = m_member->next;
    return StringValue(m_member, out);
}

bool CJsonReader::StringValue(const cJSON* item, std::string& out) {
    if (!cJSON_IsString(item) || item->valuestring == nullptr) return false;
    out = item->valuestring;
    return true;
}

bool CJsonReader::IntValue(const cJSON* item, int& out) {
    if (!cJSON_IsNumber(item)) return false;
    out = item->valueint;
    return true;
}
