// The draft file's JSON form: every field of the form by name, the owner and
// a format version; read strictly, so a torn or foreign file is no draft.

#include <cjson/cJSON.h>

#include <memory>

#include "drafts/listing_draft.h"
#include "net/json_reader.h"

namespace {

// Turns a ListingDraft into JSON text and back. DraftToJson writes the fields under fixed keys and
// DraftFromJson reads the same keys through small typed readers, so a key changed on one side must
// change on the other. The readers leave a missing member at the default ListingDraft gives it,
// while a member of the wrong type or range fails the whole draft. DraftOwner reads just the user
// name, which ReadEveryDraft needs before it can ask DraftFromJson for that user's draft.
constexpr int kDraftVersion = 1;
// Slots run from 1 to this number; ReadPictures refuses others.
constexpr int kSlotCount = 5;

// Indexed by ListingDraft::Number, so the order must follow that enum. A key out of place would
// load one box's text into another.
constexpr const char* kNumberKeys[ListingDraft::kNumberCount] = {
    "limit", "money", "deposit", "ten", "morning", "night", "day", "week", "shortest", "longest"};

// cJSON_Print allocates the text with cJSON's own allocator, so it has to go back through
// cJSON_free rather than delete.
struct JsonTextDeleter {
    void operator()(char* text) const noexcept { cJSON_free(text); }
};

// Member readers: false when the member is there with another type.
bool ReadString(const cJSON* object, const char* key, std::string& out) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
    // A missing member is no error: out keeps the value the caller gave it.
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
    // valueint has lost any fraction, so comparing it with valuedouble refuses numbers that are
    // not whole: 2.5 gives 2, and 2.5 != 2.0.
    if (!cJSON_IsNumber(item) || item->valuedouble < 0 || item->valuedouble > 1000 ||
        item->valuedouble != static_cast<double>(item->valueint))
        return false;
    out = item->valueint;
    return true;
}

// A whole number of seconds since 1970; a file of the format before the
// mark has none.
bool ReadSentAt(const cJSON* object, std::optional<std::int64_t>& out) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, "sent_at");
    if (!item) return true;
    constexpr double kLatest = 9007199254740992.0;  // 2^53: every whole number up to it is exact
    // The range is tested before the cast, because converting a double too large for int64_t is
    // undefined. The cast then drops a fraction, so 1.5 becomes 1 and is refused.
    if (!cJSON_IsNumber(item) || item->valuedouble < 0 || item->valuedouble > kLatest ||
        item->valuedouble != static_cast<double>(static_cast<std::int64_t>(item->valuedouble)))
        return false;
    out = static_cast<std::int64_t>(item->valuedouble);
    return true;
}

bool ReadPictures(const cJSON* object, std::vector<ListingDraft::Picture>& out) {
    const cJSON* list = cJSON_GetObjectItemCaseSensitive(object, "pictures");
    if (!list) return true;
    if (!cJSON_IsArray(list)) return false;
    // One bit for each slot seen: slot 3 sets 1 << 3 = 8, and a second picture for slot 3 finds
    // that bit set and fails the list.
    int taken = 0;
    const cJSON* item = nullptr;
    cJSON_ArrayForEach(item, list) {
        ListingDraft::Picture picture;
        // A picture without a slot keeps 0 and fails the range test, which also comes before the
        // shift so that the shift count stays within 1 to 5. A missing path is accepted, a missing
        // or empty address is not.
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

std::string DraftToJson(const ListingDraft& draft, const std::string& user) {
    CJsonPtr root(cJSON_CreateObject());
    cJSON* object = root.get();
    cJSON_AddNumberToObject(object, "version", kDraftVersion);
    cJSON_AddStringToObject(object, "user", user.c_str());
    cJSON_AddStringToObject(object, "account", draft.account.c_str());
    cJSON_AddStringToObject(object, "title", draft.title.c_str());
    // Empty labels are written too, since a label is known only by its position in the array.
    cJSON* labels = cJSON_AddArrayToObject(object, "labels");
    for (const std::string& label : draft.labels)
        cJSON_AddItemToArray(labels, cJSON_CreateString(label.c_str()));
    cJSON_AddBoolToObject(object, "appointment", draft.appointment);
    cJSON_AddBoolToObject(object, "ranking", draft.ranking);
    // The boxes are stored as strings, so the text comes back just as it was typed, even when it
    // is no number.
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
        // The array takes over the item and the root object owns the array, so the item is not
        // freed separately.
        cJSON_AddItemToArray(pictures, item);
    }
    // Without a mark the key is left out altogether, which ReadSentAt reads back as no mark.
    if (draft.sentAt) cJSON_AddNumberToObject(object, "sent_at", static_cast<double>(*draft.sentAt));
    std::unique_ptr<char, JsonTextDeleter> text(cJSON_Print(object));
    // An empty string stands for failed printing; WriteDraftFile then leaves the old file alone.
    return text ? std::string(text.get()) + "\n" : std::string();
}

std::optional<std::string> DraftOwner(const std::string& text) {
    CJsonPtr root(cJSON_ParseWithLength(text.data(), text.size()));
    const cJSON* owner = cJSON_GetObjectItemCaseSensitive(root.get(), "user");
    // Text that does not parse gives a null root; cJSON's lookup and type test both accept null,
    // so that case ends here as well.
    if (!cJSON_IsString(owner)) return std::nullopt;
    return std::string(owner->valuestring);
}

std::optional<ListingDraft> DraftFromJson(const std::string& text, const std::string& user) {
    const char* end = nullptr;
    // The parser may stop before the end of the text; end receives the place where it stopped, for
    // the check below.
    CJsonPtr root(cJSON_ParseWithLengthOpts(text.data(), text.size(), &end, false));
    const cJSON* object = root.get();
    if (!cJSON_IsObject(object)) return std::nullopt;
    // Only blanks may follow the object: anything else is not one whole draft.
    for (const char* p = end; p && p < text.data() + text.size(); ++p)
        if (*p != ' ' && *p != '\n' && *p != '\r' && *p != '\t') return std::nullopt;
    const cJSON* version = cJSON_GetObjectItemCaseSensitive(object, "version");
    const cJSON* owner = cJSON_GetObjectItemCaseSensitive(object, "user");
    // The owner is compared even though the file name comes from the user, because long names go
    // by a hash and the name alone does not prove whose draft it is.
    if (!cJSON_IsNumber(version) || version->valueint != kDraftVersion || !cJSON_IsString(owner) ||
        user != owner->valuestring)
        return std::nullopt;

    ListingDraft draft;
    // The chain stops at the first reader that fails. The draft may be half filled by then, but it
    // is local and is dropped below.
    bool ok = ReadString(object, "account", draft.account) && ReadString(object, "title", draft.title) &&
              ReadBool(object, "appointment", draft.appointment) &&
              ReadBool(object, "ranking", draft.ranking) && ReadIndex(object, "start", draft.startIndex) &&
              ReadIndex(object, "end", draft.endIndex) && ReadIndex(object, "pay", draft.payIndex) &&
              ReadIndex(object, "system", draft.systemType) && ReadIndex(object, "area", draft.areaIndex) &&
              ReadString(object, "description", draft.description) && ReadPictures(object, draft.pictures) &&
              ReadSentAt(object, draft.sentAt);
    for (int k = 0; ok && k < ListingDraft::kNumberCount; ++k)
        ok = ReadString(object, kNumberKeys[k], draft.numbers[k]);
    if (const cJSON* labels = cJSON_GetObjectItemCaseSensitive(object, "labels"); ok && labels) {
        // The size is tested before anything is copied, so k cannot run past the fixed array.
        // Fewer labels than the array holds leave the remaining ones empty.
        ok = cJSON_IsArray(labels) && cJSON_GetArraySize(labels) <= static_cast<int>(draft.labels.size());
        std::size_t k = 0;
        const cJSON* label = nullptr;
        cJSON_ArrayForEach(label, labels) {
            // The loop also walks the members of an object, so ok is tested again here to stop
            // before the first copy when labels is no array.
            if (!ok || !cJSON_IsString(label)) {
                ok = false;
                break;
            }
            draft.labels[k++] = label->valuestring;
        }
    }
    // ReadIndex lets through 0 to 1000, but the system type knows only 1 and 2, so a 0 or a 3
    // makes the file no draft.
    if (!ok || (draft.systemType != 1 && draft.systemType != 2)) return std::nullopt;
    return draft;
}
