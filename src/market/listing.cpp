/*
 * Turns a listing and role data into the marketplace's JSON document, posts it enciphered and
 * reads the answer; screenshots go up in a request of their own. BuildListingDocument chains small
 * Add helpers that report failure as false, so one failed step ends in no document. SendListing
 * enciphers the finished text and hands the body of a successful fetch to ReadListingReply. An
 * empty actid means a publish and a filled one a modify, both in the document and in the query, so
 * the two calls must be given the same actid.
 */
#include "market/listing.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <utility>

#include "cipher/cipher.h"
#include "config/settings.h"
#include "market/protocol.h"
#include "market/request.h"
#include "net/downloader.h"
#include "net/json_reader.h"
#include "text/encoding.h"
#include "text/number.h"

namespace {

constexpr const char* kGameName = "王者荣耀";

// Code page 936 text as UTF-8; text that does not convert goes as it is, so a
// member is never silently dropped.
std::string FromGbk(const std::string& text) {
    std::string out;
    if (!GbkToUtf8(text.data(), text.size(), out)) return text;
    return out;
}

// The marketplace reads numbers as its own printer writes them, which is not
// how this cJSON prints them (it writes 12.5 where 12.500000 is expected), so
// every number goes in as a raw item printed here.
bool AddNumber(cJSON* object, const char* key, double value) {
    // Raw text enters the document unquoted and unchecked, so it must already be a valid JSON
    // number; that is why FormatListingNumber turns NaN and infinity into 0.
    return cJSON_AddRawToObject(object, key, FormatListingNumber(value).c_str()) != nullptr;
}

bool AddString(cJSON* object, const char* key, const std::string& utf8) {
    return cJSON_AddStringToObject(object, key, utf8.c_str()) != nullptr;
}

// An array of strings; the texts are converted from code page 936 when gbk is set.
CJsonPtr StringArray(const std::vector<std::string>& texts, bool gbk) {
    CJsonPtr array(cJSON_CreateArray());
    if (!array) return nullptr;
    for (const std::string& text : texts) {
        cJSON* item = cJSON_CreateString(gbk ? FromGbk(text).c_str() : text.c_str());
        // The smart pointer owns the array, so giving up halfway also drops the items already
        // added.
        if (!item) return nullptr;
        cJSON_AddItemToArray(array.get(), item);
    }
    return array;
}

// The object takes the array over only when it could add it.
bool AddArray(cJSON* object, const char* key, CJsonPtr array) {
    // A null array, left by a failed StringArray, counts as a failure here, so callers can nest
    // the two calls without a check between them.
    if (!array || !cJSON_AddItemToObject(object, key, array.get())) return false;
    array.release();
    return true;
}

// A JSON string member as text; false when it is missing or not a string.
bool StringMember(const cJSON* object, const char* key, std::string& out) {
    return CJsonReader::StringValue(cJSON_GetObjectItem(object, key), out);
}

// The file name an upload's part carries: the picked file's base name in code
// page 936, as the marketplace has always received it from its sellers'
// systems. A name that code page cannot hold whole (an emoji, a Korean
// syllable, bytes that are no UTF-8) goes as the UTF-8 it is: a name with "?"
// in place of characters would be another file's name, and the marketplace
// reads UTF-8 everywhere else.
std::string UploadFileName(const std::string& pathUtf8) {
    const std::size_t slash = pathUtf8.rfind('/');
    // "/tmp/a.png" gives "a.png"; a path without a slash is taken whole.
    const std::string base = slash == std::string::npos ? pathUtf8 : pathUtf8.substr(slash + 1);
    std::string gbk, back;
    // Converting there and back must reproduce the name byte for byte. A conversion that reports
    // success but substitutes a character is caught by the comparison.
    if (Utf8ToGbk(base.data(), base.size(), gbk) && GbkToUtf8(gbk.data(), gbk.size(), back) && back == base)
        return gbk;
    return base;
}

}  // namespace

std::string FormatListingNumber(double value) {
    // A whole double can have 309 digits under "%.0f", so 512 bytes hold the longest result with
    // its sign and terminator.
    char text[512];
    if (!std::isfinite(value)) return "0";
    const double whole = std::floor(value);
    // The whole-number cases come before the magnitude test, so a large whole value is written
    // without an exponent: 3000000000 stays "3000000000", while 1500000000.5 becomes
    // "1.500000e+09". 12.5 becomes "12.500000" and 0.0000005 becomes "5.000000e-07". The range
    // check also keeps the cast to int defined.
    if (whole == value && value <= INT_MAX && value >= INT_MIN)
        std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
    else if (whole == value)
        std::snprintf(text, sizeof text, "%.0f", value);
    else if (std::fabs(value) < 1.0e-6 || std::fabs(value) > 1.0e9)
        std::snprintf(text, sizeof text, "%e", value);
    else
        std::snprintf(text, sizeof text, "%f", value);
    return text;
}

std::vector<std::vector<std::string>> WalkSkins(const std::vector<std::string>& skinNames,
                                                const std::vector<int>& heroSkinCounts, std::size_t heroCount) {
    std::vector<std::vector<std::string>> skins(heroCount);
    // Index of the first name not handed out yet. It cannot pass the end of skinNames, so the
    // subtraction below does not wrap. With names A, B, C and counts 2, 0, 3 the heroes get A and
    // B, nothing, and C.
    std::size_t next = 0;
    for (std::size_t i = 0; i < heroCount; ++i) {
        const int count = i < heroSkinCounts.size() ? heroSkinCounts[i] : 0;
        // Heroes without a count, or with a zero or negative one, keep an empty list. A negative
        // count has to stop here, because the cast to size_t would make it huge.
        if (count <= 0) continue;
        const std::size_t take = std::min(static_cast<std::size_t>(count), skinNames.size() - next);
        skins[i].assign(skinNames.begin() + static_cast<std::ptrdiff_t>(next),
                        skinNames.begin() + static_cast<std::ptrdiff_t>(next + take));
        next += take;
    }
    return skins;
}

std::optional<std::string> BuildListingDocument(const ListingInfo& listing, const ListingRole& role,
                                                const std::map<int, std::string>& pictures,
                                                const std::string& passwordKey) {
    // tree owns the whole document until the function returns; doc, skin and hero only borrow from
    // it.
    CJsonPtr tree(cJSON_CreateObject());
    cJSON* doc = tree.get();
    if (!doc) return std::nullopt;
    bool ok = AddString(doc, "game", kGameName) && AddString(doc, "loginuser", role.loginUser) &&
              AddString(doc, "area", role.areaId > 1000 && role.areaId < 2000 ? "安卓" : "Ios") &&
              AddString(doc, "partition", role.areaName.empty() ? " " : role.areaName) &&
              AddNumber(doc, "level", ParseLeadingInt(role.level)) &&
              AddString(doc, "name", FromGbk(role.roleName)) && AddNumber(doc, "credit_value", role.creditScore) &&
              AddNumber(doc, "wzry_server_id", role.areaId);
    // An unknown tier leaves the member out without failing the document.
    if (ok && role.tierName) ok = AddString(doc, "tier", FromGbk(*role.tierName));
    ok = ok && AddString(doc, "frame", listing.frame) && AddArray(doc, "champion", StringArray(role.heroNames, true));
    if (ok) {
        CJsonPtr skins(cJSON_CreateArray());
        // Taken before the array moves into the document, so that heroes can still be appended
        // through it. If the move fails the pointer is stale, but ok is then false and the loop
        // does not run.
        cJSON* skin = skins.get();
        ok = AddArray(doc, "skin", std::move(skins));
        // Sized by heroNames, so the index into walked in the loop is valid for heroNames as well.
        const auto walked = WalkSkins(role.skinNames, role.heroSkinCounts, role.heroNames.size());
        for (std::size_t i = 0; ok && i < walked.size(); ++i) {
            cJSON* hero = cJSON_CreateObject();
            ok = hero != nullptr;
            if (!ok) break;
            // Attached before it is filled, so the document frees it if the next step fails. Each
            // entry is an object with a single member, named after the hero and holding that
            // hero's skin names.
            cJSON_AddItemToArray(skin, hero);
            ok = AddArray(hero, FromGbk(role.heroNames[i]).c_str(), StringArray(walked[i], true));
        }
    }
    ok = ok && AddArray(doc, "accountlabel", StringArray(listing.labels, false));

    // The terms of the offer, from the account to the pictures, go in only for a publish; a modify
    // ends with the labels above.
    if (ok && listing.actid.empty()) {
        ok = AddString(doc, "user", listing.user);
        if (ok) {
            if (auto hex = EncryptText(listing.passwd, passwordKey)) ok = AddString(doc, "passwd", *hex);
        }
        ok = ok && AddString(doc, "product", listing.product) && AddNumber(doc, "appointment", listing.appointment) &&
             AddNumber(doc, "ranking", listing.ranking) && AddNumber(doc, "limit", listing.limit) &&
             AddNumber(doc, "money", listing.money) && AddNumber(doc, "deposit", listing.deposit) &&
             AddNumber(doc, "10benifit", listing.ten) && AddNumber(doc, "morningbenifit", listing.morning) &&
             AddNumber(doc, "nightbenifit", listing.night) && AddNumber(doc, "daybenifit", listing.day) &&
             AddNumber(doc, "weekbenifit", listing.week) && AddNumber(doc, "shortesttime", listing.shortest) &&
             AddNumber(doc, "longesttime", listing.longest) && AddString(doc, "starttime", listing.starttime) &&
             AddString(doc, "endtime", listing.endtime) && AddNumber(doc, "errorpay", listing.errorpay) &&
             AddString(doc, "decription", listing.description);
        if (ok && !pictures.empty()) {
            std::vector<std::string> addresses;
            // The map iterates by ascending slot, which gives the order of the addresses. The slot
            // numbers themselves are not written, so gaps between slots disappear.
            for (const auto& [slot, address] : pictures) addresses.push_back(address);
            ok = AddArray(doc, "picture", StringArray(addresses, true));
        }
    }
    if (!ok) return std::nullopt;
    char* printed = cJSON_PrintUnformatted(doc);
    if (!printed) return std::nullopt;
    // Copied so that the buffer cJSON allocated can be released with cJSON's own function before
    // returning.
    std::string text(printed);
    cJSON_free(printed);
    return text;
}

std::string ListingQuery(const std::string& user, const std::string& token, const std::string& actid) {
    // The pointer to actid is passed even when the text is empty, so a publish query still carries
    // an empty actid member. UploadScreenshot leaves this argument out.
    return BuildUserQuery(actid.empty() ? "qorvel" : "lolEditHelper", user, token, &actid);
}

ListingReply ReadListingReply(const std::string& body, const std::string& key) {
    // Keeps its default kind when the body is not an object or the status cannot be read as text.
    // An object with no status at all is told apart as NoStatus.
    ListingReply reply;
    std::string text = body;
    CJsonPtr doc = OpenReply(text, key, 0);
    // Only an object can be the marketplace's answer: a garbled reply taken for success would clear the form.
    if (!cJSON_IsObject(doc.get())) return reply;
    const cJSON* status = cJSON_GetObjectItem(doc.get(), "status");
    if (!status) {
        reply.kind = ListingReply::Kind::NoStatus;
        return reply;
    }
    std::string statusText;
    if (!CJsonReader::StringValue(status, statusText)) return reply;
    reply.kind = ListingReply::Kind::Answered;
    reply.status = ParseLeadingInt(statusText);
    // The result is not checked: a reply without content still counts as answered.
    StringMember(doc.get(), "content", reply.content);
    if (const cJSON* kill = cJSON_GetObjectItem(doc.get(), "kill_data"); cJSON_IsObject(kill)) {
        std::string value;
        // Read through a temporary, so a missing or non-string member leaves the reply's field
        // untouched.
        if (StringMember(kill, "reason", value)) reply.reason = value;
        if (StringMember(kill, "etimer", value)) reply.etimer = value;
    }
    return reply;
}

ListingReply SendListing(const CSettings& settings, CDownloader& client, const std::string& user,
                         const std::string& token, const std::string& document, const std::string& actid,
                         const CCancelToken* cancel, const std::function<void()>& beforeSending) {
    // Enciphering comes first, so a failure here ends the call before an address is built or
    // beforeSending runs. This failure, a missing address and a failed fetch all return the same
    // default reply.
    const std::optional<std::string> data = EncryptText(document, settings.transportKey);
    if (!data) return {};
    const std::optional<std::string> url =
        MarketRequestUrl(settings, kConfigPublish, ListingQuery(user, token, actid));
    if (!url) return {};
    if (beforeSending) beforeSending();
    const HttpReply reply = client.Fetch(
        {.url = *url,
         .postFields = "data=" + *data,
         .acceptEncoding = "gzip,deflate",
         .cancel = cancel,
         .name = actid.empty() ? "publish" : "modify"});
    if (!reply.ok) return {};
    return ReadListingReply(reply.body, settings.transportKey);
}

UploadReply UploadScreenshot(const CSettings& settings, CDownloader& client, const std::string& user,
                             const std::string& token, const std::string& pathUtf8, const CCancelToken* cancel,
                             TransferProgress progress) {
    UploadReply result;
    const std::optional<std::string> url =
        MarketRequestUrl(settings, kConfigUpload, BuildUserQuery("UploadGamePic", user, token));
    if (!url) return result;
    HttpReply reply = client.FetchFile({.url = *url,
                                        .filePath = pathUtf8,
                                        .fieldName = "photo",
                                        .fileName = UploadFileName(pathUtf8),
                                        .contentType = "image/png",
                                        .acceptEncoding = "gzip,deflate",
                                        .cancel = cancel,
                                        .progress = std::move(progress),
                                        .name = "screenshot upload"});
    // An address that could not be built and a failed transfer both leave the default kind; status
    // and content are filled only for an answered upload.
    if (!reply.ok) return result;
    result.kind = UploadReply::Kind::Answered;
    result.status = ParseContentReply(reply.body, settings.transportKey, result.content);
    return result;
}
