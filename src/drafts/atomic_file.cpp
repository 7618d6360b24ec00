#include "drafts/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace {

// A file descriptor that closes itself.
class CFd {
public:
    explicit CFd(int fd = -1) : m_fd(fd) {}
    ~CFd() { Close(); }
    CFd(const CFd&) = delete;
    CFd& operator=(const CFd&) = delete;
    int Get() const { return m_fd; }
    bool Valid() const { return m_fd >= 0; }
    // Closes now; false when close reports an error (for a file being written,
    // a failed close can mean lost data).
    bool Close() {
        if (m_fd < 0) return true;
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

// The folder exists (made 0700 when it did not), as does its parent.
bool MakeFolder(const std::string& folder) {
    std::error_code error;
    const std::filesystem::path path(folder);
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), error);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat info {};
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += static_cast<std::size_t>(n);
    }
    return true;
}

// The folder's entry for a renamed file reaches the disk with the folder.
void SyncFolder(const std::string& folder) {
    CFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Valid()) ::fsync(dir.Get());
}

}  // namespace

std::optional<std::string> WriteNewFile(const std::string& folder, const std::string& prefix,
                                        const std::string& suffix, const std::string& bytes) {
    if (!MakeFolder(folder)) return std::nullopt;
    std::string path = folder + "/" + prefix + "XXXXXX" + suffix;
    CFd fd(::mkostemps(path.data(), static_cast<int>(suffix.size()), O_CLOEXEC));
    if (!fd.Valid()) return std::nullopt;
    bool ok = WriteAll(fd.Get(), bytes) && ::fsync(fd.Get()) == 0;
    ok = fd.Close() && ok;
    if (!ok) {
        ::unlink(path.c_str());
        return std::nullopt;
    }
    SyncFolder(folder);
    return path;
}

bool WriteFileAtomically(const std::string& folder, const std::string& name, const std::string& bytes) {
    if (!MakeFolder(folder)) return false;
    // The leading dot and the suffix keep a leftover from ever being taken
    // for a draft.
    std::string temporary = folder + "/." + name + ".XXXXXX";
    CFd fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd.Valid()) return false;
    bool ok = ::fchmod(fd.Get(), 0600) == 0 && WriteAll(fd.Get(), bytes) && ::fsync(fd.Get()) == 0;
    ok = fd.Close() && ok;
    if (ok) ok = std::rename(temporary.c_str(), (folder + "/" + name).c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    SyncFolder(folder);
    return true;
}

std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t largest) {
    // Not through a link: the folder is ours, and so is what we read from it.
    CFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.Valid()) return std::nullopt;
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::size_t>(info.st_size) > largest)
        return std::nullopt;
    std::string bytes;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
        if (bytes.size() > largest) return std::nullopt;
    }
    return bytes;
}

bool RemoveFileDurably(const std::string& folder, const std::string& name) {
    if (::unlink((folder + "/" + name).c_str()) != 0) return errno == ENOENT;
    SyncFolder(folder);
    return true;
}
