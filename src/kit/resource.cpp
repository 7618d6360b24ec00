#include "kit/resource.h"

#include <zlib.h>

#include <cstring>
#include <limits>
#include <memory>
#include <mutex>

namespace kit {

namespace {

struct ResourceTable {
    std::mutex lock;
    std::map<std::pair<std::string, int>, std::string_view> blobs;
    std::map<int, std::unique_ptr<CZipPackage>> packages;
};

ResourceTable& Table() {
    static ResourceTable* table = new ResourceTable;
    return *table;
}

// ZIP records are little-endian and unaligned.
std::uint16_t Le16(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<std::uint16_t>(b[0] | b[1] << 8);
}
std::uint32_t Le32(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kLocalSize = 30;
constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;

struct InflateEnd {
    void operator()(z_stream* s) const { inflateEnd(s); }
};

// Raw deflate data that must come out at exactly size bytes.
std::optional<std::string> Inflate(std::string_view packed, std::size_t size) {
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return std::nullopt;
    std::unique_ptr<z_stream, InflateEnd> guard(&stream);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    stream.avail_in = static_cast<uInt>(packed.size());
    // One spare byte: data that would run past the announced size shows as
    // output there instead of passing unnoticed.
    std::string buffer(size + 1, '\0');
    stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
    stream.avail_out = static_cast<uInt>(buffer.size());
    if (inflate(&stream, Z_FINISH) != Z_STREAM_END || stream.total_out != size) return std::nullopt;
    buffer.pop_back();
    return buffer;
}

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

bool CZipPackage::Index(std::string_view archive, std::map<std::string, Entry, std::less<>>& entries) {
    entries.clear();
    // The end record sits at the very end, unless a comment (at most 64 KiB)
    // follows it.
    if (archive.size() < kEndSize || archive.size() > std::numeric_limits<std::uint32_t>::max()) return false;
    const char* data = archive.data();
    std::size_t end = archive.size() - kEndSize;
    const std::size_t lowest = end > 0xFFFF ? end - 0xFFFF : 0;
    for (;; --end) {
        if (Le32(data + end) == kEndSignature && end + kEndSize + Le16(data + end + 20) == archive.size())
            break;
        if (end == lowest) return false;
    }
    const char* record = data + end;
    const std::uint16_t count = Le16(record + 10);
    const std::uint32_t directorySize = Le32(record + 12);
    const std::uint32_t directoryAt = Le32(record + 16);
    // One disk only; ZIP64 archives (their sizes marked 0xFFFFFFFF) are not read.
    if (Le16(record + 4) != 0 || Le16(record + 6) != 0 || Le16(record + 8) != count) return false;
    if (directoryAt > end || directorySize > end - directoryAt) return false;

    std::size_t at = directoryAt;
    const std::size_t directoryEnd = directoryAt + std::size_t{directorySize};
    for (std::uint16_t i = 0; i < count; ++i) {
        if (directoryEnd - at < kCentralSize) return false;
        const char* header = data + at;
        if (Le32(header) != kCentralSignature) return false;
        const std::size_t nameLength = Le16(header + 28);
        const std::size_t rest = nameLength + Le16(header + 30) + Le16(header + 32);
        if (directoryEnd - at - kCentralSize < rest) return false;
        Entry entry;
        entry.encrypted = (Le16(header + 8) & 1) != 0;
        entry.method = Le16(header + 10);
        entry.crc = Le32(header + 16);
        entry.packedSize = Le32(header + 20);
        entry.size = Le32(header + 24);
        entry.localHeader = Le32(header + 42);
        // A name listed twice keeps its first entry.
        entries.emplace(std::string(header + kCentralSize, nameLength), entry);
        at += kCentralSize + rest;
    }
    return true;
}

bool CZipPackage::Open(std::string_view archive) {
    std::string copy(archive);
    if (!OpenInPlace(copy)) return false;
    // The entries are offsets: they hold for the copy kept in its place.
    m_copy = std::move(copy);
    m_archive = m_copy;
    return true;
}

bool CZipPackage::OpenInPlace(std::string_view archive) {
    std::map<std::string, Entry, std::less<>> entries;
    if (!Index(archive, entries)) return false;
    m_copy.clear();
    m_archive = archive;
    m_entries = std::move(entries);
    return true;
}

std::optional<std::string> CZipPackage::Read(const std::string& name) const {
    auto it = m_entries.find(name);
    if (it == m_entries.end()) return std::nullopt;
    const Entry& entry = it->second;
    if (entry.encrypted || (entry.method != kStored && entry.method != kDeflated)) return std::nullopt;
    const std::size_t at = entry.localHeader;
    if (at > m_archive.size() || m_archive.size() - at < kLocalSize ||
        Le32(m_archive.data() + at) != kLocalSignature)
        return std::nullopt;
    const std::size_t start =
        at + kLocalSize + Le16(m_archive.data() + at + 26) + Le16(m_archive.data() + at + 28);
    if (start > m_archive.size() || m_archive.size() - start < entry.packedSize) return std::nullopt;
    const std::string_view packed = m_archive.substr(start, entry.packedSize);

    std::optional<std::string> content;
    if (entry.method == kStored) {
        if (entry.packedSize != entry.size) return std::nullopt;
        content.emplace(packed);
    } else {
        // Deflate shrinks by at most about 1:1032; a larger announced size is
        // a broken directory, not something to allocate for.
        if (entry.size / 1032 > entry.packedSize) return std::nullopt;
        content = Inflate(packed, entry.size);
        if (!content) return std::nullopt;
    }
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(content->data()),
                            static_cast<uInt>(content->size()));
    if (crc != entry.crc) return std::nullopt;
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

}  // namespace kit
