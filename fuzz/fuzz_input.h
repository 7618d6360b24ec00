#pragma once
// Helpers shared by the fuzz targets: the input as text, split into pieces.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// The transport key the stand-in and the test fixtures use.
inline constexpr std::string_view kTransportKey = "Ldx17048";

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Splits at every NUL byte: n NULs give n + 1 pieces. Pieces past max run
// into the last one, NULs included.
inline std::vector<std::string> Pieces(std::string_view text, std::size_t max) {
    std::vector<std::string> out;
    while (out.size() + 1 < max) {
        const std::size_t at = text.find('\0');
        if (at == std::string_view::npos) break;
        out.emplace_back(text.substr(0, at));
        text.remove_prefix(at + 1);
    }
    out.emplace_back(text);
    return out;
}

// The lines of a text, "\n" or "\r\n" ended.
inline std::vector<std::string> Lines(std::string_view text) {
    std::vector<std::string> out;
    while (!text.empty()) {
        const std::size_t at = text.find('\n');
        std::string_view line = text.substr(0, at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.emplace_back(line);
        if (at == std::string_view::npos) break;
        text.remove_prefix(at + 1);
    }
    return out;
}

}  // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
