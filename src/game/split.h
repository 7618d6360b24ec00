#pragma once
// The game services' replies are cut at single characters ("|", "=", " ").

#include <string>
#include <vector>

// Appends the pieces of text between separators to out: n separators always
// give n + 1 pieces, empty ones included.
inline void SplitString(const std::string& text, char separator, std::vector<std::string>& out) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        if (at == std::string::npos) {
            out.push_back(text.substr(start));
            return;
        }
        out.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}
