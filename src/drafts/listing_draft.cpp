// Where drafts live and what their files are called; the file's JSON form is
// in listing_draft_json.cpp, the keeper in draft_keeper.cpp and the safe
// writing in atomic_file.cpp.

#include "drafts/listing_draft.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "cipher/cipher.h"
#include "drafts/atomic_file.h"
#include "text/hex.h"

namespace {

// Far beyond any form; a bigger file is not one of ours.
constexpr std::size_t kLargestDraft = std::size_t{8} << 20;
// Keeps the file name well within NAME_MAX with its prefix, suffix and the
// temporary file's extra characters.
constexpr std::size_t kLongestEncodedName = 160;

bool IsAbsolute(const char* path) { return path && path[0] == '/'; }

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); IsAbsolute(home)) return home;
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::string buffer(16384, '\0');
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        IsAbsolute(found->pw_dir))
        return found->pw_dir;
    return {};
}

bool IsPlainNameByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

}  // namespace

bool ListingDraft::HoldsListing() const {
    if (!account.empty() || !title.empty() || !description.empty() || !pictures.empty()) return true;
    for (const std::string& label : labels)
        if (!label.empty()) return true;
    return false;
}

std::optional<std::string> DraftFolder() {
    if (const char* state = std::getenv("XDG_STATE_HOME"); IsAbsolute(state))
        return std::string(state) + "/lendrix";
    const std::string home = HomeFolder();
    if (home.empty()) return std::nullopt;
    return home + "/.local/state/lendrix";
}

std::string DraftFileName(const std::string& user) {
    std::string encoded;
    for (unsigned char c : user) {
        if (IsPlainNameByte(c)) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            AppendHex(encoded, c, HexCase::Upper);
        }
    }
    // '~' is never part of an encoded name, so the two kinds cannot meet.
    if (encoded.size() > kLongestEncodedName) encoded = "~" + Md5Hex(user);
    return "draft-" + encoded + ".json";
}

bool WriteDraftFile(const std::string& folder, const std::string& user, const ListingDraft& draft) {
    const std::string text = DraftToJson(draft, user);
    return !text.empty() && WriteFileAtomically(folder, DraftFileName(user), text);
}

std::optional<ListingDraft> ReadDraftFile(const std::string& folder, const std::string& user) {
    const std::optional<std::string> text = ReadSmallFile(folder + "/" + DraftFileName(user), kLargestDraft);
    if (!text) return std::nullopt;
    return DraftFromJson(*text, user);
}

bool RemoveDraftFile(const std::string& folder, const std::string& user) {
    return RemoveFileDurably(folder, DraftFileName(user));
}

bool ReadEveryDraft(const std::string& folder, std::vector<ListingDraft>& drafts) {
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) return error == std::errc::no_such_file_or_directory;
    for (const std::filesystem::directory_entry& entry : entries) {
        const std::string name = entry.path().filename().string();
        // The atomic writer's temporary files begin with a dot.
        if (name.rfind("draft-", 0) != 0 || name.size() < 11 || name.compare(name.size() - 5, 5, ".json") != 0)
            continue;
        const std::optional<std::string> text = ReadSmallFile(entry.path().string(), kLargestDraft);
        if (!text) return false;
        const std::optional<std::string> owner = DraftOwner(*text);
        if (!owner || DraftFileName(*owner) != name) continue;
        if (std::optional<ListingDraft> draft = DraftFromJson(*text, *owner)) drafts.push_back(std::move(*draft));
    }
    return true;
}
