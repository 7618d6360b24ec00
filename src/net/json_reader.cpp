#include "net/json_reader.h"

#include <utility>

CJsonReader::CJsonReader(CJsonReader&& other) noexcept
    : m_root(std::move(other.m_root)),
      m_current(std::exchange(other.m_current, nullptr)),
      m_member(std::exchange(other.m_member, nullptr)),
      m_array(std::exchange(other.m_array, nullptr)) {}

CJsonReader& CJsonReader::operator=(CJsonReader&& other) noexcept {
    if (this != &other) {
        m_root = std::move(other.m_root);
        m_current = std::exchange(other.m_current, nullptr);
        m_member = std::exchange(other.m_member, nullptr);
        m_array = std::exchange(other.m_array, nullptr);
    }
    return *this;
}

bool CJsonReader::Parse(const char* text) {
    m_current = m_member = m_array = nullptr;
    m_root.reset();
    if (text == nullptr) return false;
    m_root.reset(cJSON_Parse(text));
    m_current = m_root.get();
    return m_root != nullptr;
}

bool CJsonReader::Select(const std::string& name) {
    if (name == "root") {
        m_current = m_root.get();
    } else {
        m_current = m_root ? cJSON_GetObjectItem(m_root.get(), name.c_str()) : nullptr;
    }
    return m_current != nullptr;
}

bool CJsonReader::SelectArray(const std::string& name) {
    if (m_current == nullptr) return false;
    m_array = cJSON_GetObjectItem(m_current, name.c_str());
    return m_array != nullptr;
}

bool CJsonReader::GetMemberCount(const std::string& name, int& count) const {
    if (m_current == nullptr) return false;
    const cJSON* item = cJSON_GetObjectItem(m_current, name.c_str());
    if (item == nullptr) return false;
    count = cJSON_GetArraySize(item);
    return true;
}

bool CJsonReader::GetString(const std::string& objectName, const std::string& key, std::string& out) const {
    if (m_current == nullptr) return false;
    const cJSON* object = cJSON_GetObjectItem(m_current, objectName.c_str());
    if (object == nullptr) return false;
    return StringValue(cJSON_GetObjectItem(object, key.c_str()), out);
}

bool CJsonReader::GetArrayItemString(int index, const std::string& key, std::string& out) const {
    if (m_array == nullptr || index < 0) return false;
    const cJSON* element = cJSON_GetArrayItem(m_array, index);
    if (element == nullptr) return false;
    return StringValue(cJSON_GetObjectItem(element, key.c_str()), out);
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
