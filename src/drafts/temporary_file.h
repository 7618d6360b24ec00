#pragma once
// A file written for a pasted picture: the picture has no file of its own, and
// the upload and the slot that shows it both need one.

#include <memory>
#include <string>

// Removed when the last one holding it lets go: the upload that failed, the
// slot that shows it, the window.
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
