/*
 * Writes bytes to a uniquely named temporary file and ties that file's life to a shared object
 * whose destructor unlinks it.
 */
#include "drafts/temporary_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

std::shared_ptr<CTemporaryFile> CTemporaryFile::Write(const std::string& bytes, const std::string& suffix) {
    const char* folder = std::getenv("TMPDIR");
    std::string name = std::string(folder && *folder ? folder : "/tmp") + "/ldx-paste-XXXXXX" + suffix;
    // Made with a name no other file has and readable by the seller alone.
    const int fd = mkostemps(name.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (fd < 0) return nullptr;
    // Owned before the first write, so a short write or failed close, which returns null below,
    // also drops the last reference and removes the partial file.
    std::shared_ptr<CTemporaryFile> file(new CTemporaryFile(name));
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    const bool closed = ::close(fd) == 0;
    return written == bytes.size() && closed ? file : nullptr;
}

CTemporaryFile::~CTemporaryFile() { ::unlink(m_path.c_str()); }
