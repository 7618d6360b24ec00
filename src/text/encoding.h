#pragma once
// Conversions between the program's three text encodings: UTF-16 (controls,
// browser), UTF-8 (the wire) and code page 936 (narrow display text).
// Each converter writes into a caller-owned output, resized to exactly the
// converted length; on failure the output is left untouched and false returned.
// Characters code page 936 lacks become "?", malformed input becomes U+FFFD.

#include <cstddef>
#include <string>
#include <string_view>

bool GbkToUtf8(const char* src, std::size_t len, std::string& out);
bool Utf8ToGbk(const char* src, std::size_t len, std::string& out);
// The system ANSI code page is 936.
bool AnsiToWide(const char* src, std::size_t len, std::u16string& out);
bool Utf8ToWide(const char* src, std::size_t len, std::u16string& out);
bool WideToGbk(const char16_t* src, std::size_t len, std::string& out);
bool WideToUtf8(const char16_t* src, std::size_t len, std::string& out);
// Empty result when nothing converts.
std::u16string Utf8ToWideString(const std::string& utf8);
// Percent-decodes (with "+" as a blank) a NUL-terminated text, then converts the
// UTF-8 result to code page 936. len only reserves room. Always returns true.
bool UrlDecodeToGbk(const char* src, std::size_t len, std::string& out);

// Form decoding: "+" becomes a blank and "%" with two hexadecimal digits (either
// case) becomes that byte; a "%" without two digits after it is kept as it is.
std::string PercentDecode(std::string_view text);
// Every byte outside the unreserved set (A-Z a-z 0-9 - _ . ~) as "%XX" in
// upper-case hexadecimal, so the text travels as one query value.
std::string PercentEncode(std::string_view text);

// Equal when the texts differ at most in the case of ASCII letters; every other
// byte must match exactly, whatever the locale (strcasecmp and std::tolower
// follow it). For the names the program compares so: skin elements, control
// interfaces, profile sections and keys.
bool EqualsNoCase(std::string_view a, std::string_view b);

// The reverse of Utf8ToWideString, for the same uses.
std::string ToUtf8(const std::u16string& wide);
