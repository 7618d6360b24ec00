#include "listing_document.h"

#include <cmath>
#include <cstring>
#include <set>

#include "input_checks.h"

namespace {

// Raw control bytes other than the blanks JSON allows between tokens (inside
// a string they are not JSON at all, and a NUL would cut the text short).
bool HasForbiddenRawBytes(const std::string& text) {
    for (unsigned char c : text)
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7f) return true;
    return false;
}

// A "\u0000" escape in a string: the JSON library would end the text there
// and keep only what came before it.
bool HasEscapedNul(const std::string& text) {
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (!inString) {
            inString = c == '"';
            continue;
        }
        if (c == '"') {
            inString = false;
        } else if (c == '\\' && i + 1 < text.size()) {
            if (text[i + 1] == 'u' && text.compare(i + 2, 4, "0000") == 0) return true;
            ++i;  // the escaped character
        }
    }
    return false;
}

// Two members of one object with the same key (ignoring ASCII case, as the
// program's own key look-ups do), or a number that is not finite: the
// document would read one way when checked and another when shown.
bool HasAmbiguousContent(const cJSON* item) {
    if (cJSON_IsNumber(item) && !std::isfinite(item->valuedouble)) return true;
    if (cJSON_IsObject(item)) {
        std::set<std::string> keys;
        for (const cJSON* child = item->child; child; child = child->next) {
            if (!child->string) return true;
            std::string folded = child->string;
            for (char& c : folded)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (!keys.insert(folded).second) return true;
        }
    }
    for (const cJSON* child = item->child; child; child = child->next)
        if (HasAmbiguousContent(child)) return true;
    return false;
}

double NumberOf(const cJSON* document, const char* key) {
    return cJSON_GetObjectItemCaseSensitive(document, key)->valuedouble;
}

// "HH:MM" on a 24-hour clock; "24:00" closes the day.
bool IsClockTime(const char* text) {
    if (std::strlen(text) != 5 || text[2] != ':') return false;
    for (int i : {0, 1, 3, 4})
        if (text[i] < '0' || text[i] > '9') return false;
    int hours = (text[0] - '0') * 10 + (text[1] - '0');
    int minutes = (text[3] - '0') * 10 + (text[4] - '0');
    return minutes < 60 && (hours < 24 || (hours == 24 && minutes == 0));
}

}  // namespace

CJsonPtr ParseListingDocument(const std::string& text) {
    if (HasForbiddenRawBytes(text) || !IsValidUtf8(text) || HasEscapedNul(text)) return nullptr;
    const char* end = nullptr;
    // Nothing but blanks may follow the object.
    CJsonPtr document(cJSON_ParseWithOpts(text.c_str(), &end, 1));
    if (!cJSON_IsObject(document.get()) || HasAmbiguousContent(document.get())) return nullptr;
    return document;
}

std::string ListingTermsFault(const cJSON* document) {
    for (const char* key : {"money", "deposit", "10benifit", "morningbenifit", "nightbenifit", "daybenifit",
                            "weekbenifit"})
        if (NumberOf(document, key) < 0) return "价格不能为负数";
    const double shortest = NumberOf(document, "shortesttime"), longest = NumberOf(document, "longesttime");
    if (shortest < 0 || longest < 0) return "租期不能为负数";
    if (shortest > longest) return "最短租期不能大于最长租期";
    for (const char* key : {"starttime", "endtime"})
        if (!IsClockTime(cJSON_GetObjectItemCaseSensitive(document, key)->valuestring)) return "可租时间段格式错误";
    return {};
}
