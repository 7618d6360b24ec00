#pragma once
// The JSON of transcript lines, built as cJSON trees and printed by cJSON, in
// exactly the bytes other tools read: fields in the order they are added, no
// blanks, strings in UTF-8 as they are with only '"', '\\' and control
// characters escaped, whole numbers in decimal.

#include <string>

#include "kit/json_owner.h"

namespace kit::automation {

// One JSON value that owns its tree.
class CJson {
public:
    static CJson Text(const std::string& utf8);
    static CJson Number(long long value);
    static CJson Bool(bool value);
    static CJson Null();
    static CJson Object();
    static CJson Array();

    // A field of an object, after those added before.
    CJson& Add(const char* name, CJson value) &;
    CJson Add(const char* name, CJson value) &&;
    // An item of an array, after those appended before.
    CJson& Append(CJson value) &;
    CJson Append(CJson value) &&;
    // One line of text, without a line break.
    std::string Print() const;

private:
    explicit CJson(cJSON* item) : m_item(item) {}
    JsonTree m_item;
};

// A transcript line of that event: {"event":EVENT} to add fields to.
CJson EventLine(const char* event);

}  // namespace kit::automation
