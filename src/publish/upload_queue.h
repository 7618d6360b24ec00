#pragma once
// Screenshots on their way to the picture slots. The file dialog, a drop and a
// paste all add to one queue, which the publish window uploads from in order,
// one at a time, into the lowest free slot.

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <vector>

// Whether the file begins as a PNG or a JPEG picture does; what its name ends
// in does not count.
bool IsPngOrJpegFile(const std::string& path);

struct QueuedPicture {
    std::u16string path;
    bool pasted = false;  // a file of the program's own, written for a paste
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
