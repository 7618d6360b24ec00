#pragma once
// Drafts: a listing the seller typed but did not publish, kept on disk per
// marketplace user so that no way of ending the program (the close button, a
// crash, a power cut) loses it. The publish window offers it back when that
// seller signs in again.
//
// A draft holds the publish form and the screenshots (their local paths and
// the addresses the marketplace gave them), never the game password; a
// pasted screenshot's file is kept beside the drafts (pasted_pictures.h). It lives in "$XDG_STATE_HOME/lendrix/" (by default
// "~/.local/state/lendrix/"), one file per user, readable by the user alone,
// and is replaced atomically: written to a temporary file in the same folder,
// flushed to the disk, then renamed over the old one. A file that cannot be
// read as a draft of that user (torn, foreign, of another format) is no draft.
//
// A draft also says when its listing was last sent to be published, from
// just before the request left until an answer refused it: the program may
// have ended (killed, a power cut) after the marketplace stored it, and such
// a draft is offered back as a listing that may be on sale already.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct ListingDraft {
    struct Picture {
        int slot = 0;         // 1..5
        std::string path;     // the picked file, UTF-8
        std::string address;  // where the marketplace stored it, UTF-8
        bool operator==(const Picture&) const = default;
    };
    // The rule, price and time boxes as typed (not read as numbers), in the
    // window's order.
    enum Number {
        kLimit,
        kMoney,
        kDeposit,
        kTen,
        kMorning,
        kNight,
        kDay,
        kWeek,
        kShortest,
        kLongest,
        kNumberCount
    };

    std::string account;  // the game login account (editUser), UTF-8
    std::string title;
    std::array<std::string, 4> labels;
    bool appointment = true;
    bool ranking = true;
    std::array<std::string, kNumberCount> numbers = {"0", "1", "0", "10", "5", "9", "24", "168", "1", "30"};
    int startIndex = 0;  // comStart
    int endIndex = 0;    // comEnd
    int payIndex = 0;    // comPay
    int systemType = 1;  // 1 Android, 2 iOS
    int areaIndex = 0;   // comArea; 0 is the placeholder
    std::string description;
    std::vector<Picture> pictures;  // in slot order
    // When the listing was sent to be published (seconds since 1970, UTC),
    // as the keeper marked it; nothing when it was not, or was refused.
    std::optional<std::int64_t> sentAt;

    bool operator==(const ListingDraft&) const = default;
    // Whether there is a listing to keep: an account, title, label or
    // description typed, or a screenshot uploaded. Rules, prices, hours and
    // the area go with a draft but make none on their own.
    bool HoldsListing() const;
};

// The folder drafts live in; nothing when neither XDG_STATE_HOME nor a home
// folder is known. Relative XDG_STATE_HOME values are ignored, as the base
// directory rules say.
std::optional<std::string> DraftFolder();
// The file name of a user's draft: "draft-" and the name with every byte but
// ASCII letters, digits, '_' and '-' written as %XX, then ".json". Two names
// never share a file, and no name can reach outside the folder. A name too
// long for a file name goes by "~" and its MD5 instead (the user inside the
// file still tells whose it is).
std::string DraftFileName(const std::string& user);

// The draft as the file holds it, and back; nothing when the text is not a
// whole draft of this user.
std::string DraftToJson(const ListingDraft& draft, const std::string& user);
std::optional<ListingDraft> DraftFromJson(const std::string& text, const std::string& user);
// Whose draft the text says it is, for reading a folder's drafts of every
// seller; DraftFromJson still decides whether it is one.
std::optional<std::string> DraftOwner(const std::string& text);

// The user's draft file in folder: written atomically (mode 0600, the folder
// made 0700 when missing), read, removed. False when that did not happen;
// removing a draft that is not there is no failure.
bool WriteDraftFile(const std::string& folder, const std::string& user, const ListingDraft& draft);
std::optional<ListingDraft> ReadDraftFile(const std::string& folder, const std::string& user);
bool RemoveDraftFile(const std::string& folder, const std::string& user);
// Every draft in folder, whoever's it is; false when a draft file is there
// that could not be read (a file that is no draft is no failure).
bool ReadEveryDraft(const std::string& folder, std::vector<ListingDraft>& drafts);
