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

// A new file in folder named prefix, six characters no other file there has
// and suffix, holding bytes, mode 0600, on the disk with its folder entry
// before this returns; the folder is made (0700) when it is missing. Its
// path, or nothing when it could not be written whole.
std::optional<std::string> WriteNewFile(const std::string& folder, const std::string& prefix,
                                        const std::string& suffix, const std::string& bytes);

// The whole file; nothing when it is not a regular file (a link is not
// followed), cannot be read or holds more than largest bytes.
std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t largest);

// Removes folder/name, the removal flushed with the folder. Removing a file
// that is not there is no failure.
bool RemoveFileDurably(const std::string& folder, const std::string& name);
