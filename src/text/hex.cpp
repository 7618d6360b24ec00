/*
 * Turns bytes into pairs of hex digits and back, the writers sharing one digit table per letter
 * case.
 */
#include "text/hex.h"

namespace {

const char* Digits(HexCase letters) {
    return letters == HexCase::Upper ? "0123456789ABCDEF" : "0123456789abcdef";
}

}  // namespace

char* WriteHex(char* out, const void* data, std::size_t count, HexCase letters) {
    const char* digits = Digits(letters);
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t n = 0; n < count; ++n) {
        *out++ = digits[bytes[n] >> 4];
        *out++ = digits[bytes[n] & 0x0F];
    }
    return out;
}

std::string ToHex(std::string_view bytes, HexCase letters) {
    // Sized up front, since WriteHex fills existing characters and cannot grow the string.
    std::string out(bytes.size() * 2, '\0');
    WriteHex(out.data(), bytes.data(), bytes.size(), letters);
    return out;
}

void AppendHex(std::string& out, unsigned char byte, HexCase letters) {
    const char* digits = Digits(letters);
    out += digits[byte >> 4];
    out += digits[byte & 0x0F];
}

bool ReadHex(std::string_view hex, void* out, HexDigits accepted) {
    // Checked first, so an odd length leaves out untouched.
    if (hex.size() % 2 != 0) return false;
    auto* bytes = static_cast<unsigned char*>(out);
    for (std::size_t n = 0; n < hex.size() / 2; ++n) {
        const int high = HexDigitValue(hex[2 * n], accepted);
        const int low = HexDigitValue(hex[2 * n + 1], accepted);
        // Tested before the shift, as -1 marks a non-digit; bytes of earlier pairs stay written.
        if (high < 0 || low < 0) return false;
        // "4A" gives 4 and 10, so 0x40 | 0x0A = 0x4A.
        bytes[n] = static_cast<unsigned char>((high << 4) | low);
    }
    return true;
}
