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

#include "records/transfer_progress.h"
#include "records/listing_record.h"

class CDownloader;
class CCancelToken;
struct CSettings;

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

// Reads a publish or modify reply body: deciphered as it is (no line cut, no
// blank removal) and parsed.
ListingReply ReadListingReply(const std::string& body, const std::string& key);

// Builds, enciphers and posts the listing document through client and reads
// the answer. user and token sign the request. beforeSending, when set, runs
// once the request is made, right before it leaves (not when it cannot be made).
ListingReply SendListing(const CSettings& settings, CDownloader& client, const std::string& user,
                         const std::string& token, const std::string& document, const std::string& actid,
                         const CCancelToken* cancel = nullptr, const std::function<void()>& beforeSending = {});

// Posts the file at pathUtf8 as the one multipart part "photo" of type
// "image/png" (whatever the file is) to the "upload" address, named by its
// base name in code page 936 (in UTF-8 when that code page cannot hold it).
// progress, when set, follows the sending (see TransferProgress).
UploadReply UploadScreenshot(const CSettings& settings, CDownloader& client, const std::string& user,
                             const std::string& token, const std::string& pathUtf8,
                             const CCancelToken* cancel = nullptr, TransferProgress progress = nullptr);
