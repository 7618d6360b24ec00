#pragma once
// The program's resources: blobs linked into the executable, found by type and
// id as on the system the program came from, and the skin package read out of
// one of them.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kit {

// Makes a linked-in blob findable. The data must live for the whole process.
void RegisterResource(const std::string& type, int id, const void* data, std::size_t size);
std::optional<std::string_view> FindResource(const std::string& type, int id);

// A ZIP archive held in memory, read with minizip; entries are looked up by
// their exact name at the root. Its central directory is read once, when it
// is opened; an entry is inflated (and its size and checksum checked) each
// time it is read. Stored and deflated entries are read; others (and
// encrypted ones) are not. Reading is safe from several threads at once.
class CZipPackage {
public:
    CZipPackage();
    ~CZipPackage();
    // Not copied: the view may point into the package's own copy.
    CZipPackage(const CZipPackage&) = delete;
    CZipPackage& operator=(const CZipPackage&) = delete;

    // Copies the archive; false when it is not a readable ZIP archive.
    bool Open(std::string_view archive);
    // As Open, without the copy: the bytes must outlive the package (a blob
    // linked into the program).
    bool OpenInPlace(std::string_view archive);
    std::optional<std::string> Read(const std::string& entry) const;
    bool IsOpen() const;

private:
    struct CArchive;
    std::unique_ptr<CArchive> m_archive;
};

// The skin package of resource "ZIPRES"/id, opened once and kept.
const CZipPackage* SkinPackage(int id);

}  // namespace kit
