#pragma once
// Hexadecimal text: two digits a byte, high nibble first, no separators.
//
// Every place that writes hex names its letters, because each one's peer
// reads only one spelling: the marketplace's enciphered text and percent
// escapes are upper case, an MD5 token is lower case, and a draft file's name
// must come out as it did when the file was written.

#include <cstddef>
#include <string>
#include <string_view>

enum class HexCase { Upper, Lower };

// Which letters a reader takes for 10-15. Our own enciphered text is read in
// upper case only, so one message has one spelling; percent escapes come from
// browsers and other programs and may use either.
enum class HexDigits { UpperOnly, EitherCase };

// Writes 2 * count digits at out (no NUL) and returns the end of them.
char* WriteHex(char* out, const void* data, std::size_t count, HexCase letters);
std::string ToHex(std::string_view bytes, HexCase letters);
// One byte's two digits at the end of out.
void AppendHex(std::string& out, unsigned char byte, HexCase letters);

// A digit's value, or -1 for every other character. Inline, with one unsigned
// comparison a range: the JSON scan reads its \u escapes with it, character
// by character, and so keeps the speed of its own copy (a text of nothing but
// escapes scans in the same CPU time, median of 31 alternating runs).
inline int HexDigitValue(char c, HexDigits accepted) {
    const unsigned u = static_cast<unsigned char>(c);
    if (u - '0' < 10u) return static_cast<int>(u - '0');
    if (u - 'A' < 6u) return static_cast<int>(u - 'A' + 10);
    if (accepted == HexDigits::EitherCase && u - 'a' < 6u) return static_cast<int>(u - 'a' + 10);
    return -1;
}

// Reads hex.size() / 2 bytes into out. False for an odd length or a character
// that is not a digit; out may then hold part of the bytes. An empty text reads
// as no bytes.
bool ReadHex(std::string_view hex, void* out, HexDigits accepted);
