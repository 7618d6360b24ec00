#pragma once
// Pasted pictures: an image pasted from the clipboard has no file of its own,
// and the upload, the slot that shows it and the draft that names it all need
// one. Each paste gets a file of the program's own, kept in a private
// subfolder of the drafts folder (so a restored draft shows it again), and
// removed once no slot and no draft holds it; what a killed run left there is
// swept at the next start. A subfolder keeps them apart from the drafts' own
// temporary files.

#include <optional>
#include <string>

// The folder pasted pictures live in: "pasted" in draftFolder, or, without a
// drafts folder, a private folder in the temporary folder (TMPDIR, else /tmp)
// that goes with this object or Close. Both are made 0700 when first written.
class CPastedPictures {
public:
    explicit CPastedPictures(std::optional<std::string> draftFolder);
    ~CPastedPictures();
    CPastedPictures(const CPastedPictures&) = delete;
    CPastedPictures& operator=(const CPastedPictures&) = delete;

    // A new file whose name ends in suffix, holding bytes, on the disk before
    // this returns (so a draft never names a file a power cut could lose);
    // its path, or nothing when it cannot be written.
    std::optional<std::string> Write(const std::string& bytes, const std::string& suffix);
    // Whether path is a file of this folder: one the program may remove.
    bool Holds(const std::string& path) const;
    // Removes path when it is a file of this folder; other paths (a picked
    // file, an older draft's file in the shared temporary folder) stay.
    void Remove(const std::string& path) const;
    // The program ends: a private temporary folder is removed with what it
    // holds; the drafts folder's stays for the drafts that name its files.
    void Close();

private:
    std::string m_folder;
    bool m_temporary = false;  // made by mkdtemp, not beside the drafts
};

// The pasted pictures' folder in a drafts folder.
std::string PastedPictureFolder(const std::string& draftFolder);

// Removes every file of draftFolder's pasted pictures that no draft in
// draftFolder names, whichever seller's it is; a file a killed run left
// behind. Returns how many went.
int SweepPastedPictures(const std::string& draftFolder);
