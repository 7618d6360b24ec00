#include "automation/transcript.h"

#include <cjson/cJSON.h>

#include <climits>
#include <new>

#include "kit/json_quote.h"

namespace kit::automation {

namespace {

cJSON* Checked(cJSON* item) {
    if (!item) throw std::bad_alloc();
    return item;
}

}  // namespace

CJson CJson::Text(const std::string& utf8) {
    // cJSON's strings end at a NUL, which a text may hold; the kit's quoting
    // prints such a text in the same form, NUL escaped.
    if (utf8.find('\0') != std::string::npos) return CJson(Checked(cJSON_CreateRaw(JsonQuote(utf8).c_str())));
    return CJson(Checked(cJSON_CreateString(utf8.c_str())));
}

CJson CJson::Number(long long value) {
    // cJSON keeps numbers as doubles and prints those beyond an int in
    // exponent form; a control's tag may be that large.
    if (value < INT_MIN || value > INT_MAX)
        return CJson(Checked(cJSON_CreateRaw(std::to_string(value).c_str())));
    return CJson(Checked(cJSON_CreateNumber(static_cast<double>(value))));
}

CJson CJson::Bool(bool value) { return CJson(Checked(cJSON_CreateBool(value))); }
CJson CJson::Null() { return CJson(Checked(cJSON_CreateNull())); }
CJson CJson::Object() { return CJson(Checked(cJSON_CreateObject())); }
CJson CJson::Array() { return CJson(Checked(cJSON_CreateArray())); }

CJson& CJson::Add(const char* name, CJson value) & {
    if (!cJSON_AddItemToObject(m_item.get(), name, value.m_item.get())) throw std::bad_alloc();
    value.m_item.release();  // now part of this tree
    return *this;
}

CJson& CJson::Append(CJson value) & {
    if (!cJSON_AddItemToArray(m_item.get(), value.m_item.get())) throw std::bad_alloc();
    value.m_item.release();
    return *this;
}

CJson CJson::Add(const char* name, CJson value) && {
    Add(name, std::move(value));
    return std::move(*this);
}

CJson CJson::Append(CJson value) && {
    Append(std::move(value));
    return std::move(*this);
}

std::string CJson::Print() const {
    const JsonPrinted printed(cJSON_PrintUnformatted(m_item.get()));
    if (!printed) throw std::bad_alloc();
    return printed.get();
}

CJson EventLine(const char* event) {
    CJson line = CJson::Object();
    line.Add("event", CJson::Text(event));
    return line;
}

}  // namespace kit::automation
