// Pages for people and for the program's browser: the marketplace's home,
// registration, identity-verification and QQ sign-in pages, and the listings.

#include <httplib.h>

#include <ctime>

#include "cipher/cipher.h"
#include "html.h"
#include "input_checks.h"
#include "market_protocol.h"
#include "standin_context.h"

namespace {

// The pages hold Chinese text in UTF-8; without the charset a browser may guess another encoding.
constexpr const char* kHtml = "text/html; charset=utf-8";

// Lets a field arrive as text or as a number: "30" and 30.0 both show as 30, since %g drops
// trailing zeros. A missing key or another JSON type gives an empty string, so callers need no
// check of their own.
std::string StringOf(const cJSON* object, const char* key) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
    if (cJSON_IsString(item)) return item->valuestring;
    if (cJSON_IsNumber(item)) {
        char text[64];
        std::snprintf(text, sizeof text, "%g", item->valuedouble);
        return text;
    }
    return {};
}

// Entries that are not strings are skipped without leaving a doubled separator, and a null array
// gives an empty string: ["a", 1, "b"] with "/" becomes "a/b".
std::string JoinStrings(const cJSON* array, const char* separator) {
    std::string out;
    const cJSON* item = nullptr;
    cJSON_ArrayForEach(item, array) {
        if (!cJSON_IsString(item)) continue;
        if (!out.empty()) out += separator;
        out += item->valuestring;
    }
    return out;
}

// Tests only the beginning, in lower case. ListingHtml uses it so that relative paths and other
// schemes in a listing never become an image source.
bool IsWebAddress(const std::string& url) { return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0; }

// Shows the time in the server's own time zone. localtime_r fills a local struct, where localtime
// would share one buffer between handlers running on different threads.
std::string TimeText(std::int64_t seconds) {
    std::time_t when = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&when, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

// The name travels unescaped inside the program's query text
// ("uname=NAME&version=..."), so the characters that text is split on, and
// blanks, could never sign in again. Letters, digits, "_-.@" and non-ASCII
// characters (Chinese names) in well-formed UTF-8.
bool ValidAccountName(const std::string& name) {
    if (name.empty() || name.size() > 32 || !IsPlainText(name)) return false;
    // The unsigned type matters: as signed chars, the bytes of a Chinese name would be negative,
    // fall below 0x80 and be refused. Bytes from 0x80 up pass this loop unjudged, so IsPlainText
    // above is the only check on them.
    for (unsigned char c : name) {
        bool ascii_ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
                        c == '-' || c == '.' || c == '@';
        if (c < 0x80 && !ascii_ok) return false;
    }
    return true;
}

// Builds each page as one string from the request and the shared context. It has no state besides
// the context reference, so one object can serve requests on several threads; a new mutable member
// would need a lock. Names, form input and listing fields shown on a page go through HtmlEscape,
// and new fields must do the same.
class CPages {
public:
    explicit CPages(CStandinContext& context) : m_ctx(context) {}

    void Home(const httplib::Request&, httplib::Response& res) {
        res.set_content(HtmlPage("Lendrix 租号市场（本地替身）",
                                 "<h1>Lendrix 租号市场</h1><p>本机演示服务。</p><ul>"
                                 "<li><a href=\"/listings\">在租商品</a></li>"
                                 "<li><a href=\"/login/register.html\">注册账号</a></li>"
                                 "<li><a href=\"/member/user/identityauth.html\">实名认证</a></li>"
                                 "<li><a href=\"/web201605/personal.shtml\">王者荣耀个人资料</a></li></ul>"),
                        kHtml);
    }

    void RegisterForm(const httplib::Request&, httplib::Response& res) { ShowRegister(res, "", ""); }

    // The checks form one chain in which the first failure supplies the message. AddAccount is the
    // last condition, so an account is created only after every check before it has passed.
    void RegisterSubmit(const httplib::Request& req, httplib::Response& res) {
        std::map<std::string, std::string> form = ParseFormBody(req.body);
        // A field missing from the form reads as an empty string through operator[], so an empty
        // post is turned down by the name check like any other bad input.
        const std::string name = form["username"], password = form["password"], again = form["password2"];
        std::string error;
        if (!ValidAccountName(name))
            error = "账号须为1到32个字符，只能使用字母、数字、中文和 _ - . @。";
        else if (password.size() < 6 || password.size() > 64 || !IsPlainText(password))
            error = "密码须为6到64个字符，不含控制字符。";
        else if (password != again)
            error = "两次输入的密码不一致。";
        else if (m_ctx.store.NameTaken(name))
            error = "该账号已被注册。";
        else if (!m_ctx.store.AddAccount(CAccountRecord{name}, password))
            error = "注册失败，请稍后再试。";
        // An empty error is the only sign of success. On failure the form comes back with status
        // 400 and the typed name, while the passwords must be entered again.
        if (!error.empty()) {
            res.status = 400;
            return ShowRegister(res, name, error);
        }
        res.set_content(HtmlPage("注册成功", "<h1>注册成功</h1><p>账号 " + HtmlEscape(name) +
                                                 " 已注册，现在可以在卖家助手中登录。</p><p><a href=\"/\">返回首页</a></p>"),
                        kHtml);
    }

    void IdentityAuth(const httplib::Request&, httplib::Response& res) {
        res.set_content(HtmlPage("实名认证", "<h1>实名认证</h1><p>根据国家相关规定，出租账号前须完成实名认证。</p>"
                                             "<p>本地演示服务不收集身份信息；真实平台在此页提交证件资料。</p>"
                                             "<p><a href=\"/\">返回首页</a></p>"),
                        kHtml);
    }

    // The login window's QQ panel. The page reports back through the program's
    // window.external: QQAccountLogin with a reply envelope whose content is
    // the bound marketplace account, or QQLoginFailed.
    void QqPanelForm(const httplib::Request&, httplib::Response& res) { ShowQqPanel(res, "", ""); }

    void QqPanelSubmit(const httplib::Request& req, httplib::Response& res) {
        std::map<std::string, std::string> form = ParseFormBody(req.body);
        // A null result stands for a refused number or password; the panel then returns with
        // status 403 and the number still filled in.
        const CDemoQqAccount* qq = m_ctx.game.CheckQqPassword(form["u"], form["p"]);
        if (!qq) {
            res.status = 403;
            return ShowQqPanel(res, form["u"], "QQ号码或密码不正确，请重新输入。");
        }
        // A correct QQ password is not enough: the number must also be bound to a marketplace
        // account. An unbound one still gets a normal 200 page, and the failure shows in
        // data-status and the script call.
        std::optional<CAccountRecord> account = m_ctx.store.FindAccountByQq(qq->qq);
        std::string body;
        if (account) {
            // The envelope is made with the transport key from the options, the same one
            // WriteProgramConfig puts into the settings file, so both sides must run with equal
            // keys. In an ordinary browser window.external lacks the method, the call throws, and
            // the catch adds a hint to use the seller's program.
            std::string envelope = StatusContentReply("1", account->name, m_ctx.options.transportKey);
            body = "<p id=\"result\" data-status=\"1\">QQ已绑定账号 " + HtmlEscape(account->name) + "。</p>"
                   "<script>try{window.external.QQAccountLogin(\"" + envelope + "\");}catch(e){"
                   "document.getElementById('result').textContent+='（请在卖家助手中使用）';}</script>";
        } else {
            body = "<p id=\"result\" data-status=\"0\">该QQ未绑定Lendrix账号。</p>"
                   "<script>try{window.external.QQLoginFailed();}catch(e){}</script>";
        }
        res.set_content(HtmlPage("QQ登录", body), kHtml);
    }

    // The stored listings, for tests and scenarios that compare them with what
    // the seller typed: [{"id", "seller", "document"}].
    // With "raw", the stored documents exactly as received, one a line.
    void ListingsJson(const httplib::Request& req, httplib::Response& res) {
        // Only the presence of the parameter counts, so "?raw" and "?raw=0" both select the plain
        // text form.
        if (req.has_param("raw")) {
            std::string lines;
            for (const CListingRecord& listing : m_ctx.store.AllListings()) lines += listing.document + "\n";
            res.set_content(lines, "text/plain; charset=utf-8");
            return;
        }
        // Owns the whole tree: every item is attached to it, or to a parent that is, and is freed
        // with it. An attached item must not be deleted separately.
        CJsonPtr all(cJSON_CreateArray());
        for (const CListingRecord& listing : m_ctx.store.AllListings()) {
            cJSON* item = cJSON_CreateObject();
            // JSON numbers are doubles in cJSON, so ids stay exact up to 9007199254740992 (2 to
            // the power 53).
            cJSON_AddNumberToObject(item, "id", static_cast<double>(listing.id));
            cJSON_AddStringToObject(item, "seller", listing.seller.c_str());
            // Parsed again so that the document appears as nested JSON and not as a quoted string.
            // One that cannot be parsed becomes null, and its id and seller stay in the list.
            cJSON* document = cJSON_Parse(listing.document.c_str());
            if (document)
                cJSON_AddItemToObject(item, "document", document);
            else
                cJSON_AddNullToObject(item, "document");
            cJSON_AddItemToArray(all.get(), item);
        }
        // The printed text is allocated by cJSON and must go back through cJSON_free, after
        // set_content has taken its copy. A null result is replaced because a string cannot be
        // built from a null pointer.
        char* text = cJSON_PrintUnformatted(all.get());
        res.set_content(text ? text : "[]", "application/json; charset=utf-8");
        cJSON_free(text);
    }

    // Lists the entries in the order the store returns them, with a notice in their place when
    // there are none.
    void Listings(const httplib::Request&, httplib::Response& res) {
        std::string body = "<h1>在租商品</h1>";
        std::vector<CListingRecord> listings = m_ctx.store.AllListings();
        if (listings.empty()) body += "<p>暂无商品。</p>";
        for (const CListingRecord& listing : listings) body += ListingHtml(listing);
        body += "<p><a href=\"/\">返回首页</a></p>";
        res.set_content(HtmlPage("在租商品", body), kHtml);
    }

private:
    // Serves both the first visit and a refused post. It leaves the status alone, so a caller
    // reporting an error sets that beforehand. The field names are the keys RegisterSubmit reads
    // and must change together with it.
    void ShowRegister(httplib::Response& res, const std::string& name, const std::string& error) {
        std::string body = "<h1>注册 Lendrix 账号</h1>";
        if (!error.empty()) body += "<p class=\"err\">" + HtmlEscape(error) + "</p>";
        body += "<form method=\"post\" action=\"/login/register.html\">"
                "<p><label>账号 <input name=\"username\" maxlength=\"32\" value=\"" + HtmlEscape(name) + "\"></label></p>"
                "<p><label>密码 <input name=\"password\" type=\"password\"></label></p>"
                "<p><label>确认密码 <input name=\"password2\" type=\"password\"></label></p>"
                "<p><input type=\"submit\" value=\"注册\"></p></form>";
        res.set_content(HtmlPage("注册", body), kHtml);
    }

    // The QQ counterpart of ShowRegister: u and p are the keys QqPanelSubmit reads, and the form's
    // action must match the posted route in RegisterPages, including the capital L.
    void ShowQqPanel(httplib::Response& res, const std::string& qq, const std::string& error) {
        std::string body = "<h1>QQ登录 Lendrix</h1>";
        if (!error.empty()) body += "<p class=\"err\">" + HtmlEscape(error) + "</p>";
        body += "<form method=\"post\" action=\"/Login/qqlogin/type/2/\">"
                "<p><label>QQ号码 <input id=\"u\" name=\"u\" value=\"" + HtmlEscape(qq) + "\"></label></p>"
                "<p><label>密码 <input id=\"p\" name=\"p\" type=\"password\"></label></p>"
                "<p><input id=\"login_button\" type=\"submit\" value=\"登录\"></p></form>";
        res.set_content(HtmlPage("QQ登录", body), kHtml);
    }

    std::string ListingHtml(const CListingRecord& listing) {
        // Keeps the parsed tree alive until the return; every cJSON pointer below points into it
        // and must not outlive it. An unreadable document still yields a section with its id, so
        // one bad listing does not spoil the page.
        CJsonPtr doc(cJSON_Parse(listing.document.c_str()));
        std::string id = std::to_string(listing.id);
        if (!doc) return "<section id=\"listing-" + id + "\"><h2>#" + id + "</h2><p>数据无法读取</p></section>";
        const cJSON* d = doc.get();
        std::string out = "<section id=\"listing-" + id + "\"><h2>#" + id + " " + HtmlEscape(StringOf(d, "product")) +
                          "</h2><table>";
        // Appends to out through the captured reference. Only the value is escaped, so labels must
        // remain fixed text from this code.
        auto row = [&](const char* label, const std::string& value) {
            out += "<tr><th>" + std::string(label) + "</th><td>" + HtmlEscape(value) + "</td></tr>";
        };
        row("卖家", listing.seller);
        row("游戏", StringOf(d, "game"));
        row("系统 / 大区", StringOf(d, "area") + " / " + StringOf(d, "partition"));
        row("角色", StringOf(d, "name"));
        row("等级", StringOf(d, "level"));
        row("段位", StringOf(d, "tier"));
        row("信誉分", StringOf(d, "credit_value"));
        row("标签", JoinStrings(cJSON_GetObjectItemCaseSensitive(d, "accountlabel"), "、"));
        row("时租 / 押金", StringOf(d, "money") + " / " + StringOf(d, "deposit"));
        row("描述", StringOf(d, "decription"));
        // Both times come from the store's record, not from the seller's document.
        row("发布时间", TimeText(listing.created));
        row("更新时间", TimeText(listing.updated));
        const cJSON* heroes = cJSON_GetObjectItemCaseSensitive(d, "champion");
        // The count covers all entries while the joined text holds the strings only. A missing
        // list gives a count of 0 and no names.
        row("英雄", std::to_string(cJSON_GetArraySize(heroes)) + "个：" + JoinStrings(heroes, "、"));
        std::string skins;
        const cJSON* hero = nullptr;
        // Each entry is an object whose first member maps a hero to a list of skins:
        // {"A":["x","y"]} becomes the line "A：x、y".
        cJSON_ArrayForEach(hero, cJSON_GetObjectItemCaseSensitive(d, "skin")) {
            const cJSON* names = hero->child;
            // Skips entries without a named first member, such as a bare string, and heroes whose
            // list is empty. The test for child comes first because the other two read through it.
            if (!names || !names->string || cJSON_GetArraySize(names) == 0) continue;
            skins += "<li>" + HtmlEscape(names->string) + "：" + HtmlEscape(JoinStrings(names, "、")) + "</li>";
        }
        out += "<tr><th>皮肤</th><td><ul>" + skins + "</ul></td></tr>";
        std::string shots;
        const cJSON* picture = nullptr;
        cJSON_ArrayForEach(picture, cJSON_GetObjectItemCaseSensitive(d, "picture")) {
            if (cJSON_IsString(picture) && IsWebAddress(picture->valuestring))
                shots += "<img class=\"shot\" alt=\"截图\" src=\"" + HtmlEscape(picture->valuestring) + "\">";
        }
        out += "<tr><th>截图</th><td>" + shots + "</td></tr></table></section>";
        return out;
    }

    CStandinContext& m_ctx;
};

}  // namespace

// Every handler holds its own copy of the shared pointer, so the CPages object lives as long as
// the server keeps its routes. The context is held by reference only and must outlive the server.
void RegisterPages(httplib::Server& server, CStandinContext& context) {
    auto pages = std::make_shared<CPages>(context);
    using httplib::Request;
    using httplib::Response;
    server.Get("/", [pages](const Request& req, Response& res) { pages->Home(req, res); });
    server.Get("/login/register.html", [pages](const Request& req, Response& res) { pages->RegisterForm(req, res); });
    server.Post("/login/register.html",
                [pages](const Request& req, Response& res) { pages->RegisterSubmit(req, res); });
    server.Get("/member/user/identityauth.html",
               [pages](const Request& req, Response& res) { pages->IdentityAuth(req, res); });
    server.Get("/Login/qqlogin/type/2/", [pages](const Request& req, Response& res) { pages->QqPanelForm(req, res); });
    server.Post("/Login/qqlogin/type/2/",
                [pages](const Request& req, Response& res) { pages->QqPanelSubmit(req, res); });
    server.Get("/listings", [pages](const Request& req, Response& res) { pages->Listings(req, res); });
    server.Get("/listings.json", [pages](const Request& req, Response& res) { pages->ListingsJson(req, res); });
}
