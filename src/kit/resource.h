#pragma once
// The program's resources: blobs linked into the executable, found by type and
// id as on the system the program came from, and the skin package read out of
// one of them.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kit {

// Makes a linked-in blob findable. The data must live for the whole process.
void RegisterResource(const std::string& type, int id, const void* data, std::size_t size);
std::optional<std::string_view> FindResource(const std::string& type, int id);

// A ZIP archive held in memory; entries are looked up by their exact name at
// the root. Its central directory is read once, when it is opened; an entry
// is inflated (and its checksum checked) each time it is read. Stored and
// deflated entries are read; others (and encrypted ones) are not. Reading is
// safe from several threads at once.
class CZipPackage {
public:
    CZipPackage() = default;
    // Not copied: the view may point into the package's own copy.
    CZipPackage(const CZipPackage&) = delete;
    CZipPackage& operator=(const CZipPackage&) = delete;

    // Copies the archive; false when it is not a readable ZIP archive.
    bool Open(std::string_view archive);
    // As Open, without the copy: the bytes must outlive the package (a blob
    // linked into the program).
    bool OpenInPlace(std::string_view archive);
    std::optional<std::string> Read(const std::string& entry) const;
    bool IsOpen() const { return !m_archive.empty(); }

private:
    struct Entry {
        std::uint32_t localHeader = 0;  // offset of the entry's local header
        std::uint32_t packedSize = 0;
        std::uint32_t size = 0;
        std::uint32_t crc = 0;
        std::uint16_t method = 0;
        bool encrypted = false;
    };
    static bool Index(std::string_view archive, std::map<std::string, Entry, std::less<>>& entries);

    std::string m_copy;          // the archive when Open copied it
    std::string_view m_archive;  // the bytes read from
    std::map<std::string, Entry, std::less<>> m_entries;
};

// The skin package of resource "ZIPRES"/id, opened once and kept.
const CZipPackage* SkinPackage(int id);

}  // namespace kit
