// The marketplace: "/business/Qorvel?<enciphered query>" with its actions and
// the account sign-in "/login/zsLogin".

#include <httplib.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

#include "cipher/cipher.h"
#include "html.h"
#include "input_checks.h"
#include "listing_document.h"
#include "market_protocol.h"
#include "standin_context.h"

namespace {

constexpr const char* kOutdated = "当前版本不可用，请到官网下载最新版本！";
// Replies leave as enciphered text, which no client could read as JSON before deciphering it, so
// they are sent as plain text.
constexpr const char* kJsonType = "text/plain; charset=utf-8";

// Both pointers refer to string literals, so a CArea owns nothing. The id is text because the
// reply sends it as a JSON string.
struct CArea {
    const char* id;
    const char* name;
};

// Area groups in the order the reply lists them; the fourth member of "list"
// is the catalogue address, so a group follows it as well. Ids of each system
// run on without gaps, as the publish window's combo expects.
const std::vector<std::pair<const char*, std::vector<CArea>>>& AreaGroups() {
    // Built once, on the first call. C++ makes that initialization thread-safe, and the table is
    // const afterwards, so concurrent requests can share the reference.
    static const std::vector<std::pair<const char*, std::vector<CArea>>> groups = {
        {"android_qq",
         {{"1011", "安卓QQ1区-王者之巅"}, {"1012", "安卓QQ2区-星河守望"}, {"1013", "安卓QQ3区-长城之北"},
          {"1014", "安卓QQ4区-稷下学院"}, {"1015", "安卓QQ5区-云中漠地"}}},
        {"android_wx", {{"1016", "安卓微信1区-峡谷之巅"}, {"1017", "安卓微信2区-玄雍之城"}, {"1018", "安卓微信3区-魔道之都"}}},
        {"ios_qq",
         {{"2011", "苹果QQ1区-王者之巅"}, {"2012", "苹果QQ2区-星河守望"}, {"2013", "苹果QQ3区-长城之北"},
          {"2014", "苹果QQ4区-稷下学院"}}},
        {"ios_wx", {{"2015", "苹果微信1区-峡谷之巅"}, {"2016", "苹果微信2区-玄雍之城"}}},
    };
    return groups;
}

// Members of the listing document that describe the role; a modify request
// sends and changes only these.
const char* const kRoleKeys[] = {"game",           "loginuser", "area",  "partition", "level",
                                 "name",           "credit_value", "wzry_server_id", "tier", "frame",
                                 "champion",       "skin",      "accountlabel"};

// One required member and the cJSON kind it must have. FirstBadMember walks a table from the top,
// so the order of the rows decides which key a refusal names.
struct CMemberRule {
    const char* key;
    int type;  // cJSON_String, cJSON_Number or cJSON_Array
};

// Checked for new listings and modify requests alike. "tier" and "frame" stand in kRoleKeys but
// not here, so a document may leave them out.
const CMemberRule kRoleRules[] = {
    {"game", cJSON_String},   {"loginuser", cJSON_String},      {"area", cJSON_String},
    {"partition", cJSON_String}, {"level", cJSON_Number},       {"name", cJSON_String},
    {"credit_value", cJSON_Number}, {"wzry_server_id", cJSON_Number}, {"champion", cJSON_Array},
    {"skin", cJSON_Array},    {"accountlabel", cJSON_Array},
};

// Checked for new listings only, after kRoleRules. ListingTermsFault and the checks in Listing
// read these members without testing for null, so a key they use must keep its row here.
const CMemberRule kListingRules[] = {
    {"user", cJSON_String},          {"passwd", cJSON_String},         {"product", cJSON_String},
    {"appointment", cJSON_Number},   {"ranking", cJSON_Number},        {"limit", cJSON_Number},
    {"money", cJSON_Number},         {"deposit", cJSON_Number},        {"10benifit", cJSON_Number},
    {"morningbenifit", cJSON_Number}, {"nightbenifit", cJSON_Number},  {"daybenifit", cJSON_Number},
    {"weekbenifit", cJSON_Number},   {"shortesttime", cJSON_Number},   {"longesttime", cJSON_Number},
    {"starttime", cJSON_String},     {"endtime", cJSON_String},        {"errorpay", cJSON_Number},
    {"decription", cJSON_String},
};

// cJSON keeps the kind in the low byte of type and flags such as cJSON_StringIsConst above it, so
// the flags are masked off before comparing. A missing member arrives as null and counts as the
// wrong kind.
bool HasType(const cJSON* item, int type) { return item && (item->type & 0xFF) == type; }

// The name of the first member that is missing or of the wrong kind, or "".
template <std::size_t N>
std::string FirstBadMember(const cJSON* document, const CMemberRule (&rules)[N]) {
    for (const auto& rule : rules)
        if (!HasType(cJSON_GetObjectItemCaseSensitive(document, rule.key), rule.type)) return rule.key;
    return {};
}

// Whole bytes in upper-case hex: "4F" passes, while "4f", "4F0" and the empty text do not.
bool IsUpperHex(const std::string& text) {
    if (text.empty() || text.size() % 2) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

// Counts digits that follow each other directly; any other byte sets the count back to 0. With
// length 5, "ab1234c5" gives false because its longest run is 4, and "12345" gives true at its
// fifth digit.
bool HasDigitRun(const std::string& text, std::size_t length) {
    std::size_t run = 0;
    for (char c : text) {
        run = c >= '0' && c <= '9' ? run + 1 : 0;
        if (run >= length) return true;
    }
    return false;
}

// Looks for the version among comma-separated entries, with spaces around each entry ignored.
// "1.0, 1.2" accepts "1.2" but not "1.20", since entries are compared whole. Empty entries are
// skipped, so an empty list accepts nothing.
bool VersionAccepted(const std::string& accepted, const std::string& version) {
    std::size_t start = 0;
    // start may equal the size after a trailing comma. substr is still valid there and yields an
    // empty entry, which is skipped before the loop ends.
    while (start <= accepted.size()) {
        std::size_t comma = accepted.find(',', start);
        std::string one = accepted.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        while (!one.empty() && one.front() == ' ') one.erase(0, 1);
        while (!one.empty() && one.back() == ' ') one.pop_back();
        if (!one.empty() && one == version) return true;
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return false;
}

// Answers the requests of all the routes registered below. It holds no data of its own beyond a
// reference to the shared context, so one instance serves every request; accounts, pictures and
// listings live in the context's store.
class CMarket {
public:
    explicit CMarket(CStandinContext& context) : m_ctx(context) {}

    // Takes the query from the raw target, because it is one run of hex rather than key=value
    // pairs. The text is deciphered, parsed and then dispatched by action. Failures up to that
    // point are plain HTTP 400 replies; refusals by the seller actions travel enciphered.
    void Business(const httplib::Request& req, httplib::Response& res) {
        std::size_t mark = req.target.find('?');
        std::string hex = mark == std::string::npos ? std::string() : req.target.substr(mark + 1);
        if (hex.empty()) return Plain(res, 400, "bad request: the enciphered query is missing\n");
        if (!IsUpperHex(hex)) return Plain(res, 400, "bad request: the query is not upper-case hex text\n");
        // Every deciphered byte counts: a NUL would otherwise end the text
        // early and let whatever follows it ride along unchecked.
        std::optional<std::string> text = DecipherPlainText(hex, Key());
        // Stays empty both when the text does not decipher to plain text and when it does not
        // parse, so the two cases share one reply.
        std::optional<CMarketQuery> query;
        if (text) query = ParseMarketQuery(*text);
        if (!query) return Plain(res, 400, "bad request: the query does not open with the transport key\n");

        const std::string& action = query->action;
        // Answered outside Guarded, so the program can fetch the time and the accepted versions
        // without naming a seller or holding a token.
        if (action == "GetCommonSetting") return CommonSetting(res);
        // The list is the same for each seller, so the account goes unused, but the request must
        // still pass Guarded.
        if (action == "getWzryServer") return Guarded(*query, res, [&](const CAccountRecord&) { Areas(res); });
        if (action == "UploadGamePic")
            return Guarded(*query, res, [&](const CAccountRecord& seller) { Upload(req, res, seller); });
        if (action == "qorvel" || action == "lolEditHelper")
            return Guarded(*query, res, [&](const CAccountRecord& seller) {
                Listing(req, res, seller, action == "lolEditHelper", *query);
            });
        Plain(res, 404, "unknown action\n");
    }

    // Malformed fields get a plain HTTP 400, while a wrong name or password gets an enciphered
    // reply with status 0.
    void Login(const httplib::Request& req, httplib::Response& res) {
        if (m_ctx.options.slowSignInMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(m_ctx.options.slowSignInMs));
        std::map<std::string, std::string> form = ParseFormBody(req.body);
        auto name = form.find("username");
        auto password = form.find("password");
        if (name == form.end() || password == form.end())
            return Plain(res, 400, "bad request: username and password are required\n");
        // DecipherAll rather than DecipherPlainText: a field that deciphers to control bytes
        // should get the ordinary wrong-password reply below, not the 400 meant for text that does
        // not decipher.
        std::optional<std::string> plainName = DecipherAll(name->second, Key());
        std::optional<std::string> plainPassword = DecipherAll(password->second, Key());
        if (!plainName || !plainPassword)
            return Plain(res, 400, "bad request: username and password must be enciphered hex text\n");

        CJsonPtr reply(cJSON_CreateObject());
        std::optional<CAccountRecord> account;
        // A name or password with a NUL or another control byte in it names
        // no account, whatever precedes that byte.
        if (plainName->size() <= 64 && plainPassword->size() <= 128 && IsPlainText(*plainName) &&
            IsPlainText(*plainPassword))
            account = m_ctx.store.CheckPassword(*plainName, *plainPassword);
        // Overlong fields, control bytes and a failed password check all leave account empty and
        // so end in the same message.
        if (!account) {
            cJSON_AddNumberToObject(reply.get(), "status", 0);
            cJSON_AddStringToObject(reply.get(), "message", "账号或密码错误");
        } else {
            // A matching password does not by itself mean success: the status sent is the one
            // stored with the account. The default message stands in whenever the account has none
            // of its own.
            cJSON_AddNumberToObject(reply.get(), "status", account->signinStatus);
            std::string message = account->signinMessage.empty() ? "登录成功" : account->signinMessage;
            cJSON_AddStringToObject(reply.get(), "message", message.c_str());
        }
        Enciphered(res, reply.get());
    }

    // The route's pattern supplies both captures: the 32-digit picture name and the extension.
    void Picture(const httplib::Request& req, httplib::Response& res) {
        std::string name = req.matches[1];
        std::optional<CPictureRecord> picture = m_ctx.store.FindPicture(name);
        std::string ext = req.matches[2];
        if (!picture || (ext == "png") != (picture->mime == "image/png")) return Plain(res, 404, "no such picture\n");
        // Tells browsers to keep to the declared type instead of guessing one from the bytes.
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_content(picture->bytes, picture->mime.c_str());
    }

private:
    const std::string& Key() const { return m_ctx.options.transportKey; }

    static void Plain(httplib::Response& res, int status, const std::string& text) {
        res.status = status;
        res.set_content(text, "text/plain; charset=utf-8");
    }

    // Leaves the HTTP status alone, so a refusal reaches the program as a normal response and only
    // the "status" member inside tells it from a success.
    void Enciphered(httplib::Response& res, const cJSON* reply) {
        res.set_content(EncipherReply(reply, Key()), kJsonType);
    }

    // Despite its name this also carries successes: Upload, Listing and Modify call it with status
    // "1".
    void Refuse(httplib::Response& res, const std::string& status, const std::string& reason) {
        res.set_content(StatusContentReply(status, reason, Key()), kJsonType);
    }

    // Every request that names a seller proves the version, the token and the
    // account before it may do anything.
    template <typename Action>
    void Guarded(const CMarketQuery& query, httplib::Response& res, Action action) {
        // Must run first: it proves that all three parameters exist, so the Param results below
        // can be dereferenced without a null check.
        for (const char* key : {"uname", "version", "token"}) {
            const std::string* value = query.Param(key);
            if (!value || value->empty()) return Refuse(res, "0", std::string("缺少参数：") + key);
        }
        const std::string& user = *query.Param("uname");
        if (!VersionAccepted(m_ctx.options.acceptedVersions, *query.Param("version")))
            return Refuse(res, "0", kOutdated);
        // The program computes its token once, at sign-in; a session that runs
        // past midnight still carries yesterday's date.
        std::time_t now = std::time(nullptr);
        const std::string& token = *query.Param("token");
        // The token is recomputed for two local dates and must equal one of them. A token made on
        // Monday is good through Tuesday and refused from Wednesday on.
        if (token != MakeMarketToken(user, LocalDateText(now), Key()) &&
            token != MakeMarketToken(user, LocalDateText(now - 86400), Key()))
            return Refuse(res, "0", "登录已失效，请重新登录");
        // Read anew for each request, so the action sees the account as the store holds it now, a
        // ban included.
        std::optional<CAccountRecord> account = m_ctx.store.FindAccount(user);
        if (!account) return Refuse(res, "0", "账号不存在");
        action(*account);
    }

    void CommonSetting(httplib::Response& res) {
        if (m_ctx.options.slowSettingsMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(m_ctx.options.slowSettingsMs));
        CJsonPtr reply(cJSON_CreateObject());
        cJSON_AddStringToObject(reply.get(), "status", m_ctx.options.settingsStatus.c_str());
        cJSON* content = cJSON_AddObjectToObject(reply.get(), "content");
        // The program derives the date in its token from the server's time. Guarded reads the same
        // clock, so the two dates agree only while both keep using it.
        cJSON_AddStringToObject(content, "timestamp", std::to_string(static_cast<long long>(std::time(nullptr))).c_str());
        // The same list VersionAccepted searches, so what is announced here is what Guarded lets
        // through.
        cJSON_AddStringToObject(content, "tessversion", m_ctx.options.acceptedVersions.c_str());
        Enciphered(res, reply.get());
    }

    void Areas(httplib::Response& res) {
        CJsonPtr reply(cJSON_CreateObject());
        cJSON_AddStringToObject(reply.get(), "status", "1");
        cJSON* list = cJSON_AddObjectToObject(reply.get(), "list");
        int position = 0;
        for (const auto& [groupName, areas] : AreaGroups()) {
            // cJSON keeps members in the order they are added. Three groups are in the list when
            // position reaches 3, so the address goes in fourth, just before "ios_wx".
            if (position == 3) {
                std::string url = m_ctx.base + "/lendrix/heroskinlist0419.txt";
                cJSON_AddStringToObject(list, "down_url", url.c_str());
                ++position;
            }
            cJSON* group = cJSON_AddArrayToObject(list, groupName);
            for (const CArea& area : areas) {
                // Belongs to nobody until it is added to the group; from then on it is freed with
                // the reply's tree.
                cJSON* item = cJSON_CreateObject();
                cJSON_AddStringToObject(item, "serverid", area.id);
                cJSON_AddStringToObject(item, "servername", area.name);
                cJSON_AddItemToArray(group, item);
            }
            ++position;
        }
        Enciphered(res, reply.get());
    }

    void Upload(const httplib::Request& req, httplib::Response& res, const CAccountRecord& seller) {
        // The GET route leads to this action too, so the method is checked here along with the
        // part named "photo".
        if (req.method != "POST" || !req.is_multipart_form_data() || !req.has_file("photo"))
            return Refuse(res, "0", "请选择要上传的图片");
        httplib::MultipartFormData photo = req.get_file_value("photo");
        // The file name is only checked. The picture is stored under the name AddPicture returns,
        // never under this one.
        if (NamesAFolder(photo.filename) || photo.filename.find("..") != std::string::npos ||
            HasControlBytes(photo.filename))
            return Refuse(res, "0", "文件名不合法");
        if (photo.content.empty()) return Refuse(res, "0", "图片内容为空");
        if (photo.content.size() > m_ctx.options.maxPictureBytes)
            return Refuse(res, "0", "图片不能超过" + std::to_string(m_ctx.options.maxPictureBytes / (1024 * 1024)) + "MB");
        // The part always says image/png; what counts is what the bytes are.
        static const unsigned char png[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
        static const unsigned char jpeg[] = {0xFF, 0xD8, 0xFF};
        std::string mime;
        // The size is compared first because memcmp reads the full signature length, which a
        // shorter upload would not have.
        if (photo.content.size() >= sizeof png && std::memcmp(photo.content.data(), png, sizeof png) == 0)
            mime = "image/png";
        else if (photo.content.size() >= sizeof jpeg && std::memcmp(photo.content.data(), jpeg, sizeof jpeg) == 0)
            mime = "image/jpeg";
        else
            return Refuse(res, "0", "只能上传PNG或JPG格式的图片");
        std::string name = m_ctx.store.AddPicture(seller.name, mime, photo.content);
        if (name.empty()) return Refuse(res, "0", "图片保存失败，请稍后再试");
        // The extension must follow mime, since Picture answers 404 when the two disagree.
        Refuse(res, "1", m_ctx.base + "/pictures/" + name + (mime == "image/png" ? ".png" : ".jpg"));
    }

    // Handles new listings and changes alike. Both pass the ban check, the deciphering and the
    // role rules; a change then branches off to Modify, and a new listing goes on to the full
    // rules and its terms.
    void Listing(const httplib::Request& req, httplib::Response& res, const CAccountRecord& seller, bool modify,
                 const CMarketQuery& query) {
        // Comes before the body is looked at, so a banned seller gets this reply whatever was
        // sent. It has its own shape, with the reason and end of the ban under "kill_data".
        if (seller.banned) {
            CJsonPtr reply(cJSON_CreateObject());
            cJSON_AddStringToObject(reply.get(), "status", "3017");
            cJSON_AddStringToObject(reply.get(), "content", "您的账号已被封禁，无法发布或修改商品");
            cJSON* kill = cJSON_AddObjectToObject(reply.get(), "kill_data");
            cJSON_AddStringToObject(kill, "reason", seller.banReason.c_str());
            cJSON_AddStringToObject(kill, "etimer", seller.banEnd.c_str());
            return Enciphered(res, reply.get());
        }
        // rfind with position 0 matches only at the very start, so "data=" further along in the
        // body does not count.
        if (req.method != "POST" || req.body.rfind("data=", 0) != 0) return Refuse(res, "0", "缺少商品数据");
        // Skips the five characters of "data=". Line ends after the hex are dropped next, because
        // IsUpperHex would refuse them.
        std::string hex = req.body.substr(5);
        while (!hex.empty() && (hex.back() == '\n' || hex.back() == '\r')) hex.pop_back();
        // DecipherPlainText would refuse the tabs and line breaks JSON allows between tokens.
        // ParseListingDocument makes its own check of the raw bytes.
        std::optional<std::string> text = IsUpperHex(hex) ? DecipherAll(hex, Key()) : std::nullopt;
        CJsonPtr document = text ? ParseListingDocument(*text) : nullptr;
        if (!document) return Refuse(res, "0", "商品数据格式错误");
        if (std::string bad = FirstBadMember(document.get(), kRoleRules); !bad.empty())
            return Refuse(res, "0", "商品数据缺少字段：" + bad);
        // Must stay ahead of the listing rules: a change needs only the role members and would
        // otherwise be refused for lacking a price.
        if (modify) return Modify(res, seller, query, document.get());

        if (std::string bad = FirstBadMember(document.get(), kListingRules); !bad.empty())
            return Refuse(res, "0", "商品数据缺少字段：" + bad);
        // The game password travels enciphered with the password key and is
        // kept exactly that way; the marketplace never opens it here.
        if (!IsUpperHex(cJSON_GetObjectItemCaseSensitive(document.get(), "passwd")->valuestring))
            return Refuse(res, "0", "游戏密码格式错误");
        if (std::string(cJSON_GetObjectItemCaseSensitive(document.get(), "product")->valuestring).empty())
            return Refuse(res, "0", "请填写商品标题");
        // Titles may carry no contact details; a run of five or more digits
        // is taken for a QQ or phone number.
        if (HasDigitRun(cJSON_GetObjectItemCaseSensitive(document.get(), "product")->valuestring, 5))
            return Refuse(res, "2", "商品名称不能带有QQ号、微信号、手机号等联系方式");
        // Relies on kListingRules having passed, as it reads numbers and texts directly.
        if (std::string fault = ListingTermsFault(document.get()); !fault.empty()) return Refuse(res, "0", fault);
        // Kept as it arrived: the numbers as the program printed them (12.500000),
        // the texts byte for byte.
        std::int64_t id = m_ctx.store.AddListing(seller.name, *text);
        if (id <= 0) return Refuse(res, "0", "发布失败，请稍后再试");
        // Stored, and the answer held back: the program may end meanwhile.
        if (m_ctx.options.slowPublishMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(m_ctx.options.slowPublishMs));
        Refuse(res, "1", "发布成功，商品编号：" + std::to_string(id));
    }

    // Replaces the role members of a stored listing and leaves its price, times and other terms as
    // they were.
    void Modify(httplib::Response& res, const CAccountRecord& seller, const CMarketQuery& query, const cJSON* change) {
        const std::string* actid = query.Param("actid");
        std::int64_t id = 0;
        // Eighteen digits at most keep std::stoll in range: the largest such number is below the
        // 64-bit limit of 9223372036854775807. Signs and blanks fail the digit test, and "0" fails
        // the last comparison.
        if (!actid || actid->empty() || actid->size() > 18 ||
            actid->find_first_not_of("0123456789") != std::string::npos || (id = std::stoll(*actid)) <= 0)
            return Refuse(res, "0", "商品编号不正确");
        std::optional<CListingRecord> listing = m_ctx.store.FindListing(id);
        if (!listing) return Refuse(res, "0", "商品不存在");
        if (listing->seller != seller.name) return Refuse(res, "0", "无权修改该商品");
        CJsonPtr stored(cJSON_Parse(listing->document.c_str()));
        if (!cJSON_IsObject(stored.get())) return Refuse(res, "0", "商品数据已损坏");
        for (const char* key : kRoleKeys) {
            // Adding to a cJSON object appends without replacing, so the old member goes first or
            // the key would appear twice. An optional key absent from the change is thereby
            // removed. The value is copied in depth because the change's tree still belongs to the
            // caller and frees its own nodes.
            cJSON_DeleteItemFromObjectCaseSensitive(stored.get(), key);
            if (const cJSON* value = cJSON_GetObjectItemCaseSensitive(change, key))
                cJSON_AddItemToObject(stored.get(), key, cJSON_Duplicate(value, 1));
        }
        // The whole document is printed anew, unlike a new listing's text, so a price stored as
        // 12.500000 is written back as 12.5.
        if (!m_ctx.store.UpdateListing(id, PrintJson(stored.get()))) return Refuse(res, "0", "修改失败，请稍后再试");
        Refuse(res, "1", "修改成功");
    }

    CStandinContext& m_ctx;
};

}  // namespace

void RegisterMarketHandlers(httplib::Server& server, CStandinContext& context) {
    // Each handler captures its own copy of this pointer, so the object lives as long as any of
    // them. The context is held by reference and must outlive the server's handlers.
    auto market = std::make_shared<CMarket>(context);
    auto business = [market](const httplib::Request& req, httplib::Response& res) { market->Business(req, res); };
    server.Get("/business/Qorvel", business);
    // The body is read here rather than by the library, which answers a form
    // body over 8,192 bytes with a bare 413: a listing with a long description
    // is far bigger than that. The server's payload limit still applies.
    const std::size_t slowRate = context.options.slowUploadRate;
    server.Post("/business/Qorvel", [market, slowRate](const httplib::Request& req, httplib::Response& res,
                                                       const httplib::ContentReader& reader) {
        // The request is const and its body not yet read, so a copy is filled in and passed on.
        // Business then finds the body and files where the library would have put them.
        httplib::Request full = req;
        if (req.is_multipart_form_data()) {
            httplib::MultipartFormDataMap::iterator part = full.files.end();
            reader(
                [&](const httplib::MultipartFormData& header) {
                    // A part's header comes before its data, so part marks where the following
                    // pieces belong.
                    part = full.files.emplace(header.name, header);
                    return true;
                },
                [&](const char* data, std::size_t length) {
                    // slowRate is in bytes per second: at 65536, a piece of 8192 bytes waits
                    // 125000 microseconds. Zero means no wait and also keeps the division from
                    // running.
                    if (part != full.files.end()) part->second.content.append(data, length);
                    // Tests watching an upload's progress: the sender waits
                    // as the socket's buffers fill.
                    if (slowRate)
                        std::this_thread::sleep_for(std::chrono::microseconds(length * 1000000 / slowRate));
                    // Returning false would make the library stop reading the body.
                    return true;
                });
        } else {
            reader([&](const char* data, std::size_t length) {
                full.body.append(data, length);
                return true;
            });
        }
        market->Business(full, res);
    });
    // The library reads this body itself, so its limit on form bodies applies to sign-in.
    server.Post("/login/zsLogin",
                [market](const httplib::Request& req, httplib::Response& res) { market->Login(req, res); });
    // Only 32 lower-case hex digits with one of the two extensions match, so no other name reaches
    // the store through Picture.
    server.Get(R"(/pictures/([0-9a-f]{32})\.(png|jpg))",
               [market](const httplib::Request& req, httplib::Response& res) { market->Picture(req, res); });
}
