/*
 * Tells PNG and JPEG files by their first bytes, whatever their extension, and keeps waiting
 * pictures in first-in, first-out order up to the room the caller reports.
 */
#include "publish/upload_queue.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

bool IsPngOrJpegFile(const std::string& path) {
    static const unsigned char png[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    static const unsigned char jpeg[] = {0xFF, 0xD8, 0xFF};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    unsigned char head[sizeof png] = {};
    const ssize_t n = ::read(fd, head, sizeof head);  // a folder gives an error here
    ::close(fd);
    // The length is tested first, so a short file or a failed read (-1) never matches on the zeros
    // in head.
    if (n >= static_cast<ssize_t>(sizeof png) && std::memcmp(head, png, sizeof png) == 0) return true;
    return n >= static_cast<ssize_t>(sizeof jpeg) && std::memcmp(head, jpeg, sizeof jpeg) == 0;
}

// Returns true when some pictures did not fit: four pictures with free at 2 queue the first two
// and drop the rest.
bool CUploadQueue::Add(std::vector<QueuedPicture> pictures, int free) {
    std::size_t taken = 0;
    for (QueuedPicture& picture : pictures) {
        if (static_cast<int>(taken) >= free) break;
        m_waiting.push_back(std::move(picture));
        ++taken;
    }
    return taken < pictures.size();
}

std::optional<QueuedPicture> CUploadQueue::Next() {
    if (m_waiting.empty()) return std::nullopt;
    QueuedPicture next = std::move(m_waiting.front());
    m_waiting.pop_front();
    return next;
}
