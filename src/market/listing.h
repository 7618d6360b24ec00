#pragma once
// The rental listing as the marketplace takes it: the listing record the
// publish window fills, the JSON document built from it and the role data,
// the publish and modify exchange ("qorvel" / "lolEditHelper") and the
// screenshot upload ("UploadGamePic").
//
// Everything here takes its inputs as arguments (the role data is handed in
// already read out of the role query), so it knows neither windows nor the
// application object; the publish window's code shows the outcomes.
//
// Text: the listing's texts are kept in UTF-8, straight from the edit boxes,
// so every character the seller typed reaches the marketplace as typed; the
// role data arrives in code page 936 and is converted member by member.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "net/transfer_progress.h"

class CDownloader;
class CCancelToken;
struct CSettings;

// The publish window's listing record. A publish attempt overwrites what it
// fills; a modify attempt touches actid only.
struct ListingInfo {
    std::string user;     // game login account, UTF-8
    std::string passwd;   // game login password, UTF-8 (sent enciphered only)
    std::string frame;    // no control fills it: always empty
    std::string actid;    // shelf ID of a modify; empty for a publish
    std::string product;  // listing title, UTF-8
    std::vector<std::string> labels;  // the accepted labels, UTF-8, in box order
    bool appointment = true;
    bool ranking = true;
    bool errorpay = false;
    int limit = 0;
    float money = 1;
    float deposit = 0;
    float ten = 10;
    float morning = 5;
    float night = 9;
    float day = 24;
    float week = 168;
    float shortest = 1;
    float longest = 30;
    std::string starttime;    // "08:00"
    std::string endtime;      // "24:00"
    std::string description;  // UTF-8, may hold quotes, backslashes and line breaks
};

// The role part of the document, read out of the role query beforehand.
struct ListingRole {
    std::string loginUser;   // the name of the latest marketplace sign-in attempt, UTF-8
    int areaId = 0;
    std::string areaName;    // UTF-8; " " when the area list has no such id
    std::string level;       // the role record's level text
    std::string roleName;    // code page 936
    int creditScore = 0;
    std::optional<std::string> tierName;      // code page 936; nothing when the tier id is unknown
    std::vector<std::string> heroNames;       // code page 936
    std::vector<std::string> skinNames;       // code page 936, hero after hero
    std::vector<int> heroSkinCounts;          // one per hero
};

// A number as the marketplace reads it: whole values in the int range as
// integers, other whole values without a fraction ("%.0f"), magnitudes below
// 1e-6 or above 1e9 in exponent form ("%e"), everything else with six
// decimals ("%f"). Not finite: "0" (JSON has no such numbers).
std::string FormatListingNumber(double value);

// A price or time box's text read by the leading-number rule: optional blanks,
// sign, digits, a fraction and an exponent; text that does not start with a
// number reads as 0. The result is held in single precision; a value a float
// cannot hold reads as 0.
float ReadLeadingFloat(const std::string& text);

// The skin array's walk: hero i gets the next min(count i, left) names of the
// skin list, from its start. One list per hero.
std::vector<std::vector<std::string>> WalkSkins(const std::vector<std::string>& skinNames,
                                                const std::vector<int>& heroSkinCounts,
                                                std::size_t heroCount);

// The compact JSON document (UTF-8). Members 14 to 33 only when listing.actid
// is empty (a publish); "picture" lists pictures (slot -> address, code page
// 936) in slot order and is left out when there are none. The game password
// is enciphered with passwordKey; the member is left out when that yields
// nothing. Nothing when the document cannot be printed.
std::optional<std::string> BuildListingDocument(const ListingInfo& listing, const ListingRole& role,
                                                const std::map<int, std::string>& pictures,
                                                const std::string& passwordKey);

// The plain query of a publish ("qorvel?uname=…&actid=&token=…") or, when
// actid is not empty, of a modify ("lolEditHelper?uname=…&actid=<actid>&token=…").
std::string ListingQuery(const std::string& user, const std::string& token, const std::string& actid);

// The marketplace's answer to a publish or modify, as read from the reply.
struct ListingReply {
    enum class Kind {
        Failed,    // not enciphered, not sent, no 200, unreadable, not JSON, or "status" not a string
        NoStatus,  // a document without "status": taken as accepted, nothing to show
        Answered,  // status and content below
    } kind = Kind::Failed;
    int status = -1;
    std::string content;                // UTF-8
    std::optional<std::string> reason;  // "kill_data"."reason", UTF-8
    std::optional<std::string> etimer;  // "kill_data"."etimer", UTF-8
};

// Reads a publish or modify reply body: deciphered as it is (no line cut, no
// blank removal) and parsed.
ListingReply ReadListingReply(const std::string& body, const std::string& key);

// Builds, enciphers and posts the listing document through client and reads
// the answer. user and token sign the request. beforeSending, when set, runs
// once the request is made, right before it leaves (not when it cannot be made).
ListingReply SendListing(const CSettings& settings, CDownloader& client, const std::string& user,
                         const std::string& token, const std::string& document, const std::string& actid,
                         const CCancelToken* cancel = nullptr, const std::function<void()>& beforeSending = {});

// The marketplace's answer to a screenshot.
struct UploadReply {
    enum class Kind {
        NotSent,   // the cipher yielded nothing or the transfer failed (or no 200)
        Answered,  // status as the content reader gives it (-1: unreadable)
    } kind = Kind::NotSent;
    int status = -1;
    std::string content;  // code page 936: the reason (status 0) or the picture's address
};

// Posts the file at pathUtf8 as the one multipart part "photo" of type
// "image/png" (whatever the file is) to the "upload" address, named by its
// base name in code page 936 (in UTF-8 when that code page cannot hold it).
// progress, when set, follows the sending (see TransferProgress).
UploadReply UploadScreenshot(const CSettings& settings, CDownloader& client, const std::string& user,
                             const std::string& token, const std::string& pathUtf8,
                             const CCancelToken* cancel = nullptr, TransferProgress progress = nullptr);
