#pragma once
// Small files kept safe across crashes and power cuts: written whole or not
// at all (a temporary file in the same folder, flushed to the disk, then
// renamed over the old one), readable by their user alone, and read back
// only when they are plain files of ours.

#include <cstddef>
#include <optional>
#include <string>

// Replaces folder/name with bytes, mode 0600; the folder is made (0700) when
// it is missing. False when the old file, if any, is still in place.
bool WriteFileAtomically(const std::string& folder, const std::string& name, const std::string& bytes);

// The whole file; nothing when it is not a regular file (a link is not
// followed), cannot be read or holds more than largest bytes.
std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t largest);

// Removes folder/name, the removal flushed with the folder. Removing a file
// that is not there is no failure.
bool RemoveFileDurably(const std::string& folder, const std::string& name);
