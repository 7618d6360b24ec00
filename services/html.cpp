/*
 * Builds the markup of the pages and takes apart the two text formats that browsers send back,
 * cookies and form bodies. The functions share no state. Both parsers keep the first value when a
 * name occurs twice, because emplace does not overwrite.
 */
#include "html.h"

#include "text/encoding.h"

// Works in one pass, so the "&" of an inserted entity is not escaped again: "a<b" becomes
// "a&lt;b". Text passed through twice would show its entities.
std::string HtmlEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// Only the title is escaped here. The body goes in as markup, so callers must escape the values
// they put into it.
std::string HtmlPage(const std::string& title, const std::string& body) {
    return "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>" + HtmlEscape(title) +
           "</title><style>body{font-family:sans-serif;margin:2em;color:#222}"
           "table{border-collapse:collapse}td,th{border:1px solid #ccc;padding:4px 8px;vertical-align:top}"
           "img.shot{max-width:240px;max-height:160px;margin:2px}.err{color:#c00}form p{margin:.4em 0}"
           "</style></head><body>\n" +
           body + "\n</body></html>\n";
}

std::map<std::string, std::string> ParseCookieHeader(const std::string& header) {
    std::map<std::string, std::string> cookies;
    std::size_t start = 0;
    while (start < header.size()) {
        std::size_t end = header.find(';', start);
        std::string part = header.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::size_t first = part.find_first_not_of(' ');
        if (first != std::string::npos) part = part.substr(first);
        // Splits at the first "=", so a value may contain more of them. A part without "=" or
        // without a name is skipped.
        std::size_t eq = part.find('=');
        if (eq != std::string::npos && eq > 0) cookies.emplace(part.substr(0, eq), part.substr(eq + 1));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return cookies;
}

std::map<std::string, std::string> ParseFormBody(const std::string& body) {
    std::map<std::string, std::string> fields;
    std::size_t start = 0;
    while (start <= body.size()) {
        std::size_t end = body.find('&', start);
        std::string part = body.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // The split comes before decoding, so an encoded "%26" or "%3D" stays inside its value.
        // For "a=1&&b" the empty piece is skipped and b gets an empty value.
        std::size_t eq = part.find('=');
        if (!part.empty())
            fields.emplace(PercentDecode(part.substr(0, eq)),
                           eq == std::string::npos ? std::string() : PercentDecode(part.substr(eq + 1)));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return fields;
}
