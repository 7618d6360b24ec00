#include "kit/resource.h"

#include <unzip.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "kit/process_owned.h"
#include "kit/runtime.h"

namespace kit {

namespace {

struct ResourceTable {
    std::mutex lock;
    std::map<std::pair<std::string, int>, std::string_view> blobs;
    std::map<int, std::unique_ptr<CZipPackage>> packages;
};

// Ended with the kit (kit::EndRuntime).
CProcessOwned<ResourceTable> g_table;

ResourceTable& Table() { return g_table.Get(); }

// minizip reads the archive through these calls, over the bytes in memory.
struct CMemoryFile {
    std::string_view bytes;
    ZPOS64_T at = 0;
    bool cutShort = false;  // a read ran into the end
};

voidpf OpenMemory(voidpf opaque, const void*, int mode) {
    return (mode & ZLIB_FILEFUNC_MODE_WRITE) ? nullptr : opaque;
}

uLong ReadMemory(voidpf, voidpf stream, void* buffer, uLong size) {
    auto* file = static_cast<CMemoryFile*>(stream);
    if (file->at >= file->bytes.size()) {
        file->cutShort = size > 0;
        return 0;
    }
    const auto count = static_cast<uLong>(std::min<ZPOS64_T>(size, file->bytes.size() - file->at));
    std::memcpy(buffer, file->bytes.data() + file->at, count);
    file->at += count;
    file->cutShort = count < size;
    return count;
}

uLong WriteMemory(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T TellMemory(voidpf, voidpf stream) { return static_cast<CMemoryFile*>(stream)->at; }

long SeekMemory(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* file = static_cast<CMemoryFile*>(stream);
    const ZPOS64_T size = file->bytes.size();
    const ZPOS64_T base = origin == ZLIB_FILEFUNC_SEEK_SET ? 0 : origin == ZLIB_FILEFUNC_SEEK_CUR ? file->at : size;
    // Nothing lies past the end: an offset there is a broken archive.
    if (base > size || offset > size - base) return -1;
    file->at = base + offset;
    return 0;
}

int CloseMemory(voidpf, voidpf) { return 0; }
// minizip takes a short read of a header field for its end of file, which
// its reading of fields counts as success; reported as an error, an archive
// cut short is refused.
int MemoryError(voidpf, voidpf stream) { return static_cast<CMemoryFile*>(stream)->cutShort ? 1 : 0; }

// Where the archive ends: just past its end record, whose comment (at most
// 64 KiB) reaches exactly to the end of the bytes. minizip takes the last
// record signature it finds, which may stand inside the comment; it is shown
// the bytes up to the real record only. 0 when there is none.
std::size_t EndOfArchive(std::string_view archive) {
    constexpr std::size_t kEndSize = 22;
    if (archive.size() < kEndSize) return 0;
    const auto* data = reinterpret_cast<const unsigned char*>(archive.data());
    const std::size_t last = archive.size() - kEndSize;
    const std::size_t lowest = last > 0xFFFF ? last - 0xFFFF : 0;
    for (std::size_t at = last + 1; at-- > lowest;) {
        const unsigned comment = data[at + 20] | data[at + 21] << 8;
        if (data[at] == 'P' && data[at + 1] == 'K' && data[at + 2] == 5 && data[at + 3] == 6 &&
            at + kEndSize + comment == archive.size())
            return at + kEndSize;
    }
    return 0;
}

// Deflate shrinks by at most about 1:1032; a larger announced size is a
// broken directory, not something to allocate for.
constexpr ZPOS64_T kMostDeflateShrinks = 1032;

}  // namespace

void RegisterResource(const std::string& type, int id, const void* data, std::size_t size) {
    auto& table = Table();
    std::lock_guard lock(table.lock);
    table.blobs[{type, id}] = std::string_view(static_cast<const char*>(data), size);
}

std::optional<std::string_view> FindResource(const std::string& type, int id) {
    auto& table = Table();
    std::lock_guard lock(table.lock);
    auto it = table.blobs.find({type, id});
    if (it == table.blobs.end()) return std::nullopt;
    return it->second;
}

struct CZipPackage::CArchive {
    std::string copy;  // the archive when Open copied it
    CMemoryFile file;  // minizip's stream: its address must not change
    unzFile zip = nullptr;
    std::map<std::string, unz64_file_pos, std::less<>> entries;
    std::mutex lock;  // minizip's handle reads one entry at a time

    CArchive() = default;
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;
    ~CArchive() {
        if (zip) unzClose(zip);
    }

    bool Load(std::string_view archive);
};

bool CZipPackage::CArchive::Load(std::string_view archive) {
    const std::size_t end = EndOfArchive(archive);
    if (end == 0) return false;
    file.bytes = archive.substr(0, end);
    zlib_filefunc64_def io{};
    io.zopen64_file = OpenMemory;
    io.zread_file = ReadMemory;
    io.zwrite_file = WriteMemory;
    io.ztell64_file = TellMemory;
    io.zseek64_file = SeekMemory;
    io.zclose_file = CloseMemory;
    io.zerror_file = MemoryError;
    io.opaque = &file;
    zip = unzOpen2_64("", &io);
    if (!zip) return false;
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(zip, &global) != UNZ_OK) return false;
    int status = unzGoToFirstFile(zip);
    for (ZPOS64_T i = 0; i < global.number_entry; ++i) {
        // A directory that ends before the entries it announced is broken.
        if (status != UNZ_OK) return false;
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
        std::string name(info.size_filename, '\0');
        unz64_file_pos position{};
        if (unzGetCurrentFileInfo64(zip, nullptr, name.data(), static_cast<uLong>(name.size()), nullptr, 0, nullptr,
                                    0) != UNZ_OK ||
            unzGetFilePos64(zip, &position) != UNZ_OK)
            return false;
        // A name listed twice keeps its first entry.
        entries.emplace(std::move(name), position);
        status = unzGoToNextFile(zip);
    }
    return true;
}

CZipPackage::CZipPackage() = default;
CZipPackage::~CZipPackage() = default;

bool CZipPackage::Open(std::string_view archive) {
    auto opened = std::make_unique<CArchive>();
    opened->copy.assign(archive);
    if (!opened->Load(opened->copy)) return false;
    m_archive = std::move(opened);
    return true;
}

bool CZipPackage::OpenInPlace(std::string_view archive) {
    auto opened = std::make_unique<CArchive>();
    if (!opened->Load(archive)) return false;
    m_archive = std::move(opened);
    return true;
}

bool CZipPackage::IsOpen() const { return m_archive != nullptr; }

std::optional<std::string> CZipPackage::Read(const std::string& name) const {
    if (!m_archive) return std::nullopt;
    auto it = m_archive->entries.find(name);
    if (it == m_archive->entries.end()) return std::nullopt;
    std::lock_guard lock(m_archive->lock);
    unzFile zip = m_archive->zip;
    unz_file_info64 info{};
    if (unzGoToFilePos64(zip, &it->second) != UNZ_OK ||
        unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return std::nullopt;
    const bool stored = info.compression_method == 0;
    if ((info.flag & 1) != 0 || (!stored && info.compression_method != Z_DEFLATED)) return std::nullopt;
    if (stored ? info.compressed_size != info.uncompressed_size
               : info.uncompressed_size / kMostDeflateShrinks > info.compressed_size)
        return std::nullopt;
    if (info.compressed_size > m_archive->file.bytes.size()) return std::nullopt;
    if (unzOpenCurrentFile(zip) != UNZ_OK) return std::nullopt;
    std::string content(static_cast<std::size_t>(info.uncompressed_size), '\0');
    std::size_t got = 0;
    while (got < content.size()) {
        const auto chunk = static_cast<unsigned>(std::min<std::size_t>(content.size() - got, 1u << 30));
        const int count = unzReadCurrentFile(zip, content.data() + got, chunk);
        if (count <= 0) break;
        got += static_cast<std::size_t>(count);
    }
    // Closing checks the checksum once every announced byte came out; data
    // that ends before the announced size never gets that far.
    if (unzCloseCurrentFile(zip) != UNZ_OK || got != content.size()) return std::nullopt;
    return content;
}

const CZipPackage* SkinPackage(int id) {
    auto& table = Table();
    {
        std::lock_guard lock(table.lock);
        auto it = table.packages.find(id);
        if (it != table.packages.end()) return it->second.get();
    }
    auto blob = FindResource("ZIPRES", id);
    if (!blob) return nullptr;
    // The blob is linked into the program and lives as long as it does.
    auto package = std::make_unique<CZipPackage>();
    if (!package->OpenInPlace(*blob)) return nullptr;
    std::lock_guard lock(table.lock);
    auto& slot = table.packages[id];
    if (!slot) slot = std::move(package);
    return slot.get();
}

void detail::EndResources() { g_table.End(); }

}  // namespace kit
