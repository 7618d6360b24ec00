#include "kit/json_quote.h"

#include "kit/json_owner.h"

namespace kit {

namespace {

// cJSON's string printer, without the quotes; the piece holds no NUL.
std::string Escaped(const std::string& piece) {
    const JsonTree item(cJSON_CreateString(piece.c_str()));
    const JsonPrinted printed(item ? cJSON_PrintUnformatted(item.get()) : nullptr);
    if (!printed) return {};
    const std::string quoted = printed.get();
    return quoted.substr(1, quoted.size() - 2);
}

}  // namespace

std::string JsonQuote(const std::string& utf8) {
    // cJSON's strings end at a NUL, which a text may hold: each piece between
    // them is printed by cJSON and the NUL written as its escape.
    std::string out = "\"";
    std::size_t start = 0;
    for (;;) {
        const std::size_t nul = utf8.find('\0', start);
        out += Escaped(utf8.substr(start, nul - start));
        if (nul == std::string::npos) break;
        out += "\\u0000";
        start = nul + 1;
    }
    return out + "\"";
}

}  // namespace kit
