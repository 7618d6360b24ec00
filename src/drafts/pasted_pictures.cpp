/*
 * Gives pasted image bytes a file of their own and removes such files again. With a drafts folder
 * the target is fixed at construction; without one the first Write makes a temporary folder, and
 * only that kind is deleted by Close. Files beside the drafts outlive the object, so
 * SweepPastedPictures later unlinks those whose path no draft lists.
 */
#include "drafts/pasted_pictures.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <vector>

#include "drafts/atomic_file.h"
#include "drafts/listing_draft.h"

namespace {

// "/a/b.png" gives "/a"; a path without a slash gives the empty string, which Holds never accepts.
std::string ParentOf(const std::string& path) {
    const std::string::size_type slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

std::string PastedPictureFolder(const std::string& draftFolder) { return draftFolder + "/pasted"; }

CPastedPictures::CPastedPictures(std::optional<std::string> draftFolder) {
    if (draftFolder) m_folder = PastedPictureFolder(*draftFolder);
}

CPastedPictures::~CPastedPictures() { Close(); }

std::optional<std::string> CPastedPictures::Write(const std::string& bytes, const std::string& suffix) {
    if (m_folder.empty()) {
        // Made on the first paste only: most runs paste nothing.
        const char* base = std::getenv("TMPDIR");
        std::string folder = std::string(base && *base ? base : "/tmp") + "/ldx-pasted-XXXXXX";
        // mkdtemp fills in the X's in place, so folder then holds the real name. On failure
        // m_folder stays empty and the next Write tries again.
        if (!::mkdtemp(folder.data())) return std::nullopt;
        m_folder = folder;
        m_temporary = true;
    }
    // The upload sends the file's name: the same form of name as ever.
    return WriteNewFile(m_folder, "ldx-paste-", suffix, bytes);
}

bool CPastedPictures::Holds(const std::string& path) const {
    return !m_folder.empty() && ParentOf(path) == m_folder;
}

void CPastedPictures::Remove(const std::string& path) const {
    // The 1 steps over the slash: with folder "/d/pasted", "/d/pasted/a.png" leaves "a.png".
    if (Holds(path)) RemoveFileDurably(m_folder, path.substr(m_folder.size() + 1));
}

void CPastedPictures::Close() {
    if (!m_temporary) return;
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
    // Once cleared, a later Write makes a new folder.
    m_folder.clear();
    m_temporary = false;
}

int SweepPastedPictures(const std::string& draftFolder) {
    const std::string folder = PastedPictureFolder(draftFolder);
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) return 0;
    std::vector<ListingDraft> drafts;
    // A draft that cannot be read may name any of them: nothing goes.
    if (!ReadEveryDraft(draftFolder, drafts)) return 0;
    std::set<std::string> named;
    for (const ListingDraft& draft : drafts)
        for (const ListingDraft::Picture& picture : draft.pictures) named.insert(picture.path);
    int removed = 0;
    for (const std::filesystem::directory_entry& entry : entries) {
        const std::string path = entry.path().string();
        // Paths are compared as text, so a draft must spell the folder just as draftFolder does
        // here.
        if (named.count(path) || !entry.is_regular_file(error)) continue;
        if (::unlink(path.c_str()) == 0) ++removed;
    }
    return removed;
}
