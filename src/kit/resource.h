#pragma once
// The program's resources: blobs linked into the executable, found by type and
// id as on the system the program came from, and the skin package read out of
// one of them.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kit {

// Makes a linked-in blob findable. The data must live for the whole process.
void RegisterResource(const std::string& type, int id, const void* data, std::size_t size);
std::optional<std::string_view> FindResource(const std::string& type, int id);

// A ZIP archive held in memory; entries are looked up by their name at the root.
class CZipPackage {
public:
    // Copies the archive; false when it is not a readable ZIP archive.
    bool Open(std::string_view archive);
    std::optional<std::string> Read(const std::string& entry) const;
    bool IsOpen() const { return !m_archive.empty(); }

private:
    std::string m_archive;
};

// The skin package of resource "ZIPRES"/id, opened once and kept.
const CZipPackage* SkinPackage(int id);

}  // namespace kit
