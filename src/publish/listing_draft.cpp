/*
 * Stores a user's unfinished publish form as a JSON file, reads it back, and decides when that
 * file is written. Keep hands a form over; the keeper's thread takes it once the delay has passed,
 * or Flush takes it at once, and Store passes it through DraftToJson to a temporary file that is
 * renamed into place. ReadDraftFile goes the other way and yields either a whole checked draft or
 * nothing. m_mutex guards the waiting form and its counters, m_fileMutex the file; Discard and
 * Store take m_fileMutex first, and that order must hold to avoid a deadlock.
 */
#include "publish/listing_draft.h"

#include <cjson/cJSON.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "market/cipher.h"
#include "net/json_reader.h"

namespace {

// DraftFromJson refuses a file with another number, so raising this drops the drafts already on
// disk.
constexpr int kDraftVersion = 1;
constexpr int kSlotCount = 5;
// Far beyond any form; a bigger file is not one of ours.
constexpr std::size_t kLargestDraft = std::size_t{8} << 20;
// Keeps the file name well within NAME_MAX with its prefix, suffix and the
// temporary file's extra characters.
constexpr std::size_t kLongestEncodedName = 160;

// Position k names numbers[k] for both writing and reading; reordering this table alone would load
// stored values into the wrong fields.
constexpr const char* kNumberKeys[ListingDraft::kNumberCount] = {
    "limit", "money", "deposit", "ten", "morning", "night", "day", "week", "shortest", "longest"};

struct JsonTextDeleter {
    void operator()(char* text) const noexcept { cJSON_free(text); }
};

// A file descriptor that closes itself.
class CFd {
public:
    explicit CFd(int fd = -1) : m_fd(fd) {}
    ~CFd() { Close(); }
    // A copy would close the same number twice, and by then it could belong to another file.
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

bool IsAbsolute(const char* path) { return path && path[0] == '/'; }

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); IsAbsolute(home)) return home;
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::string buffer(16384, '\0');
    // getpwuid_r returns 0 with found left null when the user has no entry, so both are tested.
    // pw_dir points into buffer, and the return copies it out before buffer goes.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        IsAbsolute(found->pw_dir))
        return found->pw_dir;
    return {};
}

bool IsPlainNameByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// The folder exists (made 0700 when it did not), as does its parent.
bool MakeFolder(const std::string& folder) {
    std::error_code error;
    const std::filesystem::path path(folder);
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), error);
    // EEXIST is fine only if the existing thing is a folder, which the stat below settles; a
    // parent that could not be made shows up here as a failing mkdir.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat info {};
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// write may take only part: of 10000 bytes it may accept 4096, and the next round then starts at
// offset 4096 with 5904 left. An interrupted call is repeated.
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

// A reader finds either the old file or the complete new one, because the bytes go to a temporary
// file in the same folder and rename swaps it in. On failure before that swap the temporary is
// removed and the old draft stays.
bool WriteFileAtomically(const std::string& folder, const std::string& name, const std::string& bytes) {
    if (!MakeFolder(folder)) return false;
    // The leading dot and the suffix keep a leftover from ever being taken
    // for a draft.
    std::string temporary = folder + "/." + name + ".XXXXXX";
    CFd fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd.Valid()) return false;
    // The bytes are synced before the rename; otherwise a power cut could leave the final name on
    // a file whose contents never reached the disk.
    bool ok = ::fchmod(fd.Get(), 0600) == 0 && WriteAll(fd.Get(), bytes) && ::fsync(fd.Get()) == 0;
    // Close stands first so that it runs even when an earlier step failed.
    ok = fd.Close() && ok;
    if (ok) ok = std::rename(temporary.c_str(), (folder + "/" + name).c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    SyncFolder(folder);
    return true;
}

std::optional<std::string> ReadSmallFile(const std::string& path) {
    // Not through a link: the folder is ours, and so is what we read from it.
    CFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.Valid()) return std::nullopt;
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::size_t>(info.st_size) > kLargestDraft)
        return std::nullopt;
    std::string bytes;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
        // The file may grow after fstat, so the limit is checked again on what was really read.
        if (bytes.size() > kLargestDraft) return std::nullopt;
    }
    return bytes;
}

// Member readers: false when the member is there with another type.
bool ReadString(const cJSON* object, const char* key, std::string& out) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
    // A missing member leaves out as it was, so the caller's default stands.
    if (!item) return true;
    if (!cJSON_IsString(item)) return false;
    out = item->valuestring;
    return true;
}

bool ReadBool(const cJSON* object, const char* key, bool& out) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
    if (!item) return true;
    if (!cJSON_IsBool(item)) return false;
    out = cJSON_IsTrue(item);
    return true;
}

bool ReadIndex(const cJSON* object, const char* key, int& out) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
    if (!item) return true;
    // Whole numbers from 0 to 1000 pass. For 2.5 valueint is 2, and 2.0 differs from 2.5, so it is
    // refused.
    if (!cJSON_IsNumber(item) || item->valuedouble < 0 || item->valuedouble > 1000 ||
        item->valuedouble != static_cast<double>(item->valueint))
        return false;
    out = item->valueint;
    return true;
}

bool ReadPictures(const cJSON* object, std::vector<ListingDraft::Picture>& out) {
    const cJSON* list = cJSON_GetObjectItemCaseSensitive(object, "pictures");
    if (!list) return true;
    if (!cJSON_IsArray(list)) return false;
    int taken = 0;
    const cJSON* item = nullptr;
    cJSON_ArrayForEach(item, list) {
        ListingDraft::Picture picture;
        // The range tests must precede the shift, since ReadIndex lets slots up to 1000 through.
        // Slot 3 sets the bit worth 8 in taken, so a second slot 3 finds it set and the list is
        // refused.
        if (!cJSON_IsObject(item) || !ReadIndex(item, "slot", picture.slot) || picture.slot < 1 ||
            picture.slot > kSlotCount || (taken & (1 << picture.slot)) ||
            !ReadString(item, "path", picture.path) || !ReadString(item, "address", picture.address) ||
            picture.address.empty())
            return false;
        taken |= 1 << picture.slot;
        out.push_back(std::move(picture));
    }
    return true;
}

}  // namespace

// Prices, options and list choices do not count: a form with only those makes Store remove the
// file instead of writing it.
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
    static const char hex[] = "0123456789ABCDEF";
    std::string encoded;
    for (unsigned char c : user) {
        if (IsPlainNameByte(c)) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            // High half first: '@' is 0x40 and becomes %40, so a@b gives draft-a%40b.json. An
            // escaped byte takes three characters, so 54 of them make 162, which passes the limit
            // of 160 and switches to the hash.
            encoded += hex[c >> 4];
            encoded += hex[c & 0x0F];
        }
    }
    // '~' is never part of an encoded name, so the two kinds cannot meet.
    if (encoded.size() > kLongestEncodedName) encoded = "~" + Md5Hex(user);
    return "draft-" + encoded + ".json";
}

// The tree owns each item added to it, and root frees them all on return. An empty result means
// cJSON_Print failed, and WriteDraftFile takes it as a failure.
std::string DraftToJson(const ListingDraft& draft, const std::string& user) {
    JsonTree root(cJSON_CreateObject());
    cJSON* object = root.get();
    cJSON_AddNumberToObject(object, "version", kDraftVersion);
    cJSON_AddStringToObject(object, "user", user.c_str());
    cJSON_AddStringToObject(object, "account", draft.account.c_str());
    cJSON_AddStringToObject(object, "title", draft.title.c_str());
    cJSON* labels = cJSON_AddArrayToObject(object, "labels");
    // Empty labels are written too, so each label comes back at its own position.
    for (const std::string& label : draft.labels)
        cJSON_AddItemToArray(labels, cJSON_CreateString(label.c_str()));
    cJSON_AddBoolToObject(object, "appointment", draft.appointment);
    cJSON_AddBoolToObject(object, "ranking", draft.ranking);
    // Stored as text, not as JSON numbers, so an empty or half-typed field comes back unchanged.
    for (int k = 0; k < ListingDraft::kNumberCount; ++k)
        cJSON_AddStringToObject(object, kNumberKeys[k], draft.numbers[k].c_str());
    cJSON_AddNumberToObject(object, "start", draft.startIndex);
    cJSON_AddNumberToObject(object, "end", draft.endIndex);
    cJSON_AddNumberToObject(object, "pay", draft.payIndex);
    cJSON_AddNumberToObject(object, "system", draft.systemType);
    cJSON_AddNumberToObject(object, "area", draft.areaIndex);
    cJSON_AddStringToObject(object, "description", draft.description.c_str());
    cJSON* pictures = cJSON_AddArrayToObject(object, "pictures");
    for (const ListingDraft::Picture& picture : draft.pictures) {
        cJSON* item = cJSON_CreateObject();
        cJSON_AddNumberToObject(item, "slot", picture.slot);
        cJSON_AddStringToObject(item, "path", picture.path.c_str());
        cJSON_AddStringToObject(item, "address", picture.address.c_str());
        cJSON_AddItemToArray(pictures, item);
    }
    std::unique_ptr<char, JsonTextDeleter> text(cJSON_Print(object));
    return text ? std::string(text.get()) + "\n" : std::string();
}

// All or nothing: a single member of the wrong type or range rejects the whole draft, while a form
// field that is missing keeps ListingDraft's default.
std::optional<ListingDraft> DraftFromJson(const std::string& text, const std::string& user) {
    const char* end = nullptr;
    JsonTree root(cJSON_ParseWithLengthOpts(text.data(), text.size(), &end, false));
    const cJSON* object = root.get();
    if (!cJSON_IsObject(object)) return std::nullopt;
    // Only blanks may follow the object: anything else is not one whole draft.
    for (const char* p = end; p && p < text.data() + text.size(); ++p)
        if (*p != ' ' && *p != '\n' && *p != '\r' && *p != '\t') return std::nullopt;
    const cJSON* version = cJSON_GetObjectItemCaseSensitive(object, "version");
    const cJSON* owner = cJSON_GetObjectItemCaseSensitive(object, "user");
    // The user is compared although the file name already depends on it, since a long name is
    // stored under its hash.
    if (!cJSON_IsNumber(version) || version->valueint != kDraftVersion || !cJSON_IsString(owner) ||
        user != owner->valuestring)
        return std::nullopt;

    ListingDraft draft;
    bool ok = ReadString(object, "account", draft.account) && ReadString(object, "title", draft.title) &&
              ReadBool(object, "appointment", draft.appointment) &&
              ReadBool(object, "ranking", draft.ranking) && ReadIndex(object, "start", draft.startIndex) &&
              ReadIndex(object, "end", draft.endIndex) && ReadIndex(object, "pay", draft.payIndex) &&
              ReadIndex(object, "system", draft.systemType) && ReadIndex(object, "area", draft.areaIndex) &&
              ReadString(object, "description", draft.description) && ReadPictures(object, draft.pictures);
    for (int k = 0; ok && k < ListingDraft::kNumberCount; ++k)
        ok = ReadString(object, kNumberKeys[k], draft.numbers[k]);
    if (const cJSON* labels = cJSON_GetObjectItemCaseSensitive(object, "labels"); ok && labels) {
        // The size is checked before the loop because k indexes labels, which is not resized here;
        // too long a list ends at the loop's first pass with nothing stored.
        ok = cJSON_IsArray(labels) && cJSON_GetArraySize(labels) <= static_cast<int>(draft.labels.size());
        std::size_t k = 0;
        const cJSON* label = nullptr;
        cJSON_ArrayForEach(label, labels) {
            if (!ok || !cJSON_IsString(label)) {
                ok = false;
                break;
            }
            draft.labels[k++] = label->valuestring;
        }
    }
    if (!ok || (draft.systemType != 1 && draft.systemType != 2)) return std::nullopt;
    return draft;
}

bool WriteDraftFile(const std::string& folder, const std::string& user, const ListingDraft& draft) {
    const std::string text = DraftToJson(draft, user);
    return !text.empty() && WriteFileAtomically(folder, DraftFileName(user), text);
}

std::optional<ListingDraft> ReadDraftFile(const std::string& folder, const std::string& user) {
    const std::optional<std::string> text = ReadSmallFile(folder + "/" + DraftFileName(user));
    if (!text) return std::nullopt;
    return DraftFromJson(*text, user);
}

bool RemoveDraftFile(const std::string& folder, const std::string& user) {
    // No file to remove counts as success, as Store and Discard may ask before anything was
    // written.
    if (::unlink((folder + "/" + DraftFileName(user)).c_str()) != 0) return errno == ENOENT;
    SyncFolder(folder);
    return true;
}

// ---------------------------------------------------------------- keeper

CDraftKeeper::CDraftKeeper(std::string folder, std::string user, std::chrono::milliseconds delay)
    : m_folder(std::move(folder)), m_user(std::move(user)), m_delay(delay), m_thread([this] { Run(); }) {}

CDraftKeeper::~CDraftKeeper() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
    Flush();
}

void CDraftKeeper::Keep(const ListingDraft& draft) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // An unchanged form neither moves the deadline nor causes a second write; Discard clears
        // m_last so that the same form can be kept again.
        if (m_last && *m_last == draft) return;
        m_last = draft;
        m_pending = draft;
        m_pendingSequence = ++m_sequence;
        m_due = std::chrono::steady_clock::now() + m_delay;
    }
    m_wake.notify_all();
}

void CDraftKeeper::Flush() {
    std::optional<ListingDraft> draft;
    std::uint64_t generation = 0;
    std::uint64_t sequence = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The swap empties m_pending under the lock, so Run and Flush cannot both take the same
        // form.
        draft.swap(m_pending);
        generation = m_generation;
        sequence = m_pendingSequence;
    }
    if (draft) Store(*draft, generation, sequence);
}

void CDraftKeeper::Discard() {
    std::lock_guard<std::mutex> files(m_fileMutex);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pending.reset();
        m_last.reset();
        ++m_generation;
    }
    RemoveDraftFile(m_folder, m_user);
}

void CDraftKeeper::Run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Each wake leads back to these tests, since a wait may end without cause and Keep may have
    // moved m_due meanwhile.
    while (!m_stop) {
        if (!m_pending) {
            m_wake.wait(lock);
            continue;
        }
        if (std::chrono::steady_clock::now() < m_due) {
            m_wake.wait_until(lock, m_due);
            continue;
        }
        ListingDraft draft = std::move(*m_pending);
        // Moving the draft out leaves the optional engaged; without the reset the next round would
        // store a hollow draft.
        m_pending.reset();
        const std::uint64_t generation = m_generation;
        const std::uint64_t sequence = m_pendingSequence;
        lock.unlock();
        Store(draft, generation, sequence);
        lock.lock();
    }
}

// Must be called without m_mutex, which it takes briefly after m_fileMutex. If Run took form 4 and
// Flush stores form 5 first, 4 <= 5 then ends Run's call with the newer file intact.
void CDraftKeeper::Store(const ListingDraft& draft, std::uint64_t generation, std::uint64_t sequence) {
    std::lock_guard<std::mutex> files(m_fileMutex);
    {
        // A Discard since the draft was taken: the listing is gone.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (generation != m_generation) return;
    }
    // A Flush and the thread may each hold a draft; the newer one stays.
    if (sequence <= m_storedSequence) return;
    m_storedSequence = sequence;
    if (draft.HoldsListing())
        WriteDraftFile(m_folder, m_user, draft);
    else
        RemoveDraftFile(m_folder, m_user);
}
