#include "kit/resource.h"

#include <zip.h>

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

struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

std::unique_ptr<zip_t, ZipCloser> OpenArchive(const std::string& data) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(data.data(), data.size(), 0, &error);
    if (!source) {
        zip_error_fini(&error);
        return nullptr;
    }
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!archive) zip_source_free(source);
    zip_error_fini(&error);
    return std::unique_ptr<zip_t, ZipCloser>(archive);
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

bool CZipPackage::Open(std::string_view archive) {
    std::string copy(archive);
    if (!OpenArchive(copy)) return false;
    m_archive = std::move(copy);
    return true;
}

std::optional<std::string> CZipPackage::Read(const std::string& entry) const {
    auto archive = OpenArchive(m_archive);
    if (!archive) return std::nullopt;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(archive.get(), entry.c_str(), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
        return std::nullopt;
    std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen(archive.get(), entry.c_str(), 0));
    if (!file) return std::nullopt;
    std::string content(static_cast<std::size_t>(stat.size), '\0');
    zip_int64_t got = content.empty() ? 0 : zip_fread(file.get(), content.data(), content.size());
    if (got < 0 || static_cast<std::size_t>(got) != content.size()) return std::nullopt;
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
    auto package = std::make_unique<CZipPackage>();
    if (!package->Open(*blob)) return nullptr;
    std::lock_guard lock(table.lock);
    auto& slot = table.packages[id];
    if (!slot) slot = std::move(package);
    return slot.get();
}

}  // namespace kit
