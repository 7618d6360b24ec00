#pragma once
// The characters an account label may hold. The marketplace shows labels as
// short tags beside the listing and takes letters, digits and Chinese only.

#include <string>

// Whether a label (code page 936 bytes) is refused for its characters:
// anything but ASCII letters and digits below 0x80, or one of the eight
// full-width marks ？！：，“”《》. count gets its length: bytes below 0x80
// count one each, the others half each.
bool CheckAccountLabel(const std::string& label, int& count);
