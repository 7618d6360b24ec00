#pragma once
// Copies of a secret (a password) that the program no longer needs are
// overwritten before they are let go: a freed buffer keeps its bytes until
// the allocator hands it out again, and a core dump or a look at the
// process's memory would find them there.

#include <string.h>

#include <string>

// Zeroes the text's bytes (a write the compiler may not drop) and empties it.
inline void WipeSecret(std::string& text) noexcept {
    if (!text.empty()) explicit_bzero(text.data(), text.size());
    text.clear();
}
