#pragma once
// Screenshots on their way to the picture slots. The file dialog, a drop and a
// paste all add to one queue, which the publish window uploads from in order,
// one at a time, into the lowest free slot.

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A file written for a pasted picture, removed when the last one holding it
// lets go: the upload that failed, the slot that shows it, the window.
class CTemporaryFile {
public:
    // A new file in the temporary folder (TMPDIR, else /tmp) whose name ends
    // in suffix, holding bytes; null when it cannot be written.
    static std::shared_ptr<CTemporaryFile> Write(const std::string& bytes, const std::string& suffix);
    ~CTemporaryFile();
    CTemporaryFile(const CTemporaryFile&) = delete;
    CTemporaryFile& operator=(const CTemporaryFile&) = delete;

    const std::string& Path() const { return m_path; }

private:
    explicit CTemporaryFile(std::string path) : m_path(std::move(path)) {}
    std::string m_path;
};

// Whether the file begins as a PNG or a JPEG picture does; what its name ends
// in does not count.
bool IsPngOrJpegFile(const std::string& path);

struct QueuedPicture {
    std::u16string path;
    std::shared_ptr<CTemporaryFile> pasted;  // set for a pasted picture
};

class CUploadQueue {
public:
    // Queues the first free of pictures, in their order; true when some of
    // them did not fit.
    bool Add(std::vector<QueuedPicture> pictures, int free);
    // The next picture to upload, taken off the queue.
    std::optional<QueuedPicture> Next();
    std::size_t Waiting() const { return m_waiting.size(); }

private:
    std::deque<QueuedPicture> m_waiting;
};
