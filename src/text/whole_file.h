#pragma once
// A whole small file read into memory with stdio: no C++ stream, so reading
// the settings or a scenario does not set up the stream library's locale.

#include <optional>
#include <string>

// The file's bytes; nullopt when it cannot be opened or read.
std::optional<std::string> ReadWholeFile(const std::string& path);
