// The game publisher's side: the QQ web sign-in "/cgi-bin/xlogin", its
// callback page, the role-attribute and hero-skin services, the personal-data
// page, and the catalogue and League of Legends files from the data folder.

#include <httplib.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "html.h"
#include "market_protocol.h"
#include "standin_context.h"

namespace {

constexpr const char* kScriptType = "application/javascript; charset=utf-8";
// Serves both as the route and as the tail of CallbackAddress, so the redirect check and the
// registered page cannot drift apart.
constexpr const char* kCallbackPath = "/zk/ptLoginCallBack.html";

// Empty text does not count as digits, so a missing parameter fails the test as well.
bool IsDigits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// Holds no state of its own beyond the reference to the context, which must outlive it. Page
// handlers find their user through SignedIn, which depends on the cookies LoginSubmit sets.
class CGameSite {
public:
    explicit CGameSite(CStandinContext& context) : m_ctx(context) {}

    // The s_url value is only carried along in a hidden field here; LoginSubmit decides whether it
    // is acceptable.
    void LoginForm(const httplib::Request& req, httplib::Response& res) {
        ShowForm(res, req.get_param_value("s_url"), req.get_param_value("appid"), "", "");
    }

    void LoginSubmit(const httplib::Request& req, httplib::Response& res) {
        std::map<std::string, std::string> form = ParseFormBody(req.body);
        std::string qq = form["u"], password = form["p"], target = form["s_url"], appid = form["appid"];
        // Checked again on the posted form, because a client can post any s_url whatever the form
        // held. An empty target is allowed and means that no redirect follows. The refused address
        // is dropped from the form shown next, so a second try can succeed.
        if (!target.empty() && !RedirectAllowed(target)) {
            res.status = 400;
            return ShowForm(res, "", appid, qq, "登录后要前往的地址（s_url）不被允许。");
        }
        // An unknown number and a wrong password both come back as null, so the answer does not
        // tell which of the two it was.
        const CDemoQqAccount* account = m_ctx.game.CheckQqPassword(qq, password);
        if (!account) {
            res.status = 403;
            return ShowForm(res, target, appid, qq, "QQ号码或密码不正确，请重新输入。");
        }
        // An empty key means that the store made no session. It is tested before any cookie is
        // set, so a failed sign-in leaves the browser without half a session.
        std::string skey = m_ctx.store.CreateSession(account->qq);
        if (skey.empty()) {
            res.status = 500;
            return ShowForm(res, target, appid, qq, "登录服务暂时不可用，请稍后再试。");
        }
        // Host-only session cookies (no Domain, no Expires); script on the
        // publisher's pages reads them, so they are not HttpOnly.
        res.set_header("Set-Cookie", "uin=o" + account->qq + "; Path=/");
        // set_header adds a header rather than replacing one of the same name, so the three
        // Set-Cookie lines all reach the browser. SignedIn needs skey and uin together.
        res.set_header("Set-Cookie", "skey=" + skey + "; Path=/");
        res.set_header("Set-Cookie", "p_uin=o" + account->qq + "; Path=/");
        // The response carries the session key, so no cache may keep it.
        res.set_header("Cache-Control", "no-store");
        if (target.empty()) {
            res.set_content(HtmlPage("QQ登录", "<p>QQ " + HtmlEscape(account->qq) + " 登录成功。</p>"),
                            "text/html; charset=utf-8");
            return;
        }
        // The body repeats the target as a link for a client that does not follow the Location
        // header.
        res.status = 302;
        res.set_header("Location", target);
        res.set_content(HtmlPage("QQ登录", "<p>登录成功，<a href=\"" + HtmlEscape(target) + "\">继续</a>。</p>"),
                        "text/html; charset=utf-8");
    }

    // Needs no session and reads nothing from the request: the cookies were already set by the
    // response that redirected here.
    void Callback(const httplib::Request&, httplib::Response& res) {
        res.set_content(HtmlPage("QQ登录成功", "<p>QQ登录成功，正在返回……</p>"
                                               "<p><a href=\"/web201605/personal.shtml\">个人资料</a></p>"),
                        "text/html; charset=utf-8");
    }

    // Answers with a script that assigns the result to a variable, not with bare JSON. For
    // callback=1712 the reply starts "var query_role_result_1712 = ". A request that finds no role
    // still gets HTTP 200, with retCode -1 in the script.
    void RoleAttributes(const httplib::Request& req, httplib::Response& res) {
        // The delay holds up the thread serving this request, and it applies before any lookup, so
        // failed requests are slow too.
        if (m_ctx.options.slowRoleMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(m_ctx.options.slowRoleMs));
        std::string callback = req.get_param_value("callback");
        // The callback becomes part of a variable name in script, so anything but digits is
        // replaced by "0" and cannot add code of its own.
        if (!IsDigits(callback)) callback = "0";
        std::string prefix = "var query_role_result_" + callback + " = ";
        const CDemoRole* role = nullptr;
        const CDemoQqAccount* account = SignedIn(req);
        // No role id is asked for here, so the first role in file order with this area and
        // partition is taken. Not being signed in, another game and no matching role all lead to
        // the same "no role" answer.
        if (account && req.get_param_value("game") == "yxzj")
            role = FindRole(*account, req.get_param_value("area"), req.get_param_value("partition"), nullptr);
        if (!role) {
            res.set_content(prefix + "{\"retCode\":-1,\"msg\":\"no role\",\"data\":\"\"};", kScriptType);
            return;
        }
        // Comes after the lookup because the failure belongs to a single role; the account's other
        // roles still answer normally.
        if (role->failingService == "role_attr") return Unavailable(res);
        std::string area = std::to_string(role->area), partition = std::to_string(role->partition);
        // Percent-encoding keeps a space, "|" or "&" in the name from being taken for one of the
        // separators in the data string built below.
        std::string name = PercentEncodeAll(role->name), level = std::to_string(role->level);
        std::string data = "_webplat_msg_code=0&_webplat_msg=1|" + role->roleId + " " + name + "|" + level + "|" +
                           area + "|" + partition + "&area=" + area + "&partition=" + partition +
                           "&roleid=" + role->roleId + "&charac_name=" + name + "&level=" + level;
        // Left out altogether when the account file gives no credit, so a reader can tell
        // "unknown" from a score of 0.
        if (role->credit) data += "&credit_value=" + std::to_string(*role->credit);
        data += "&checkparam=yxzj|yes|" + account->qq + "|" + area + "|" + role->roleId;
        CJsonPtr reply(cJSON_CreateObject());
        cJSON_AddNumberToObject(reply.get(), "retCode", 0);
        cJSON_AddStringToObject(reply.get(), "msg", "success");
        cJSON_AddStringToObject(reply.get(), "data", data.c_str());
        res.set_content(prefix + PrintJson(reply.get()) + ";", kScriptType);
    }

    // Unlike RoleAttributes this also matches the role id, so two roles in one partition stay
    // apart. The reply is again a script assignment, with iRet -1 when nobody is signed in or no
    // role fits.
    void HeroSkins(const httplib::Request& req, httplib::Response& res) {
        const std::string prefix = "var GetHeroSkin_result = ";
        const CDemoRole* role = nullptr;
        const std::string roleId = req.get_param_value("roleid");
        if (const CDemoQqAccount* account = SignedIn(req))
            role = FindRole(*account, req.get_param_value("area"), req.get_param_value("partition"), &roleId);
        if (!role) {
            res.set_content(prefix + "{\"iRet\":-1,\"sMsg\":\"role not found\"};", kScriptType);
            return;
        }
        if (role->failingService == "hero_skin") return Unavailable(res);
        CJsonPtr reply(cJSON_CreateObject());
        cJSON_AddNumberToObject(reply.get(), "iRet", 0);
        cJSON_AddStringToObject(reply.get(), "sMsg", "success");
        // The nested objects belong to the reply tree and are freed with it; data, list, ids,
        // flags and idip must not be deleted on their own.
        cJSON* data = cJSON_AddObjectToObject(reply.get(), "data");
        cJSON* list = cJSON_AddObjectToObject(data, "hero_skin_list");
        // Counts the '1' flags of each hero but leaves out the last character of the string:
        // "1011" adds 2, from its first and third characters, and a one-character string adds
        // nothing.
        int skins = 0;
        for (const CDemoHero& hero : role->heroes)
            if (hero.skinFlags && !hero.skinFlags->empty())
                for (std::size_t i = 0; i + 1 < hero.skinFlags->size(); ++i) skins += (*hero.skinFlags)[i] == '1';
        cJSON_AddNumberToObject(list, "HeroListCount", static_cast<double>(role->heroes.size()));
        cJSON_AddNumberToObject(list, "HeroSkinCount", skins);
        cJSON* ids = cJSON_AddArrayToObject(list, "HeroListStr");
        cJSON* flags = cJSON_AddObjectToObject(list, "HeroSkinStr");
        // Each hero is listed in HeroListStr, but one without flags gets no HeroSkinStr entry. An
        // empty flag string is still sent, as "", so the two cases stay distinct. Ids go out as
        // strings in both places.
        for (const CDemoHero& hero : role->heroes) {
            std::string id = std::to_string(hero.id);
            cJSON_AddItemToArray(ids, cJSON_CreateString(id.c_str()));
            if (hero.skinFlags) cJSON_AddStringToObject(flags, id.c_str(), hero.skinFlags->c_str());
        }
        cJSON* idip = cJSON_AddObjectToObject(data, "idip_info");
        cJSON_AddStringToObject(idip, "charac_name", PercentEncodeAll(role->name).c_str());
        // The level and grade are sent as JSON strings, not numbers, in contrast to the counts
        // above.
        cJSON_AddStringToObject(idip, "pvplevel", std::to_string(role->level).c_str());
        cJSON_AddStringToObject(idip, "grade_level", std::to_string(role->gradeLevel).c_str());
        res.set_content(prefix + PrintJson(reply.get()) + ";", kScriptType);
    }

    // Shows a sign-in link instead of an error when there is no session. The link's s_url is
    // CallbackAddress itself, the one non-empty target that LoginSubmit accepts.
    void Personal(const httplib::Request& req, httplib::Response& res) {
        const CDemoQqAccount* account = SignedIn(req);
        std::string body = "<h1>王者荣耀 · 个人资料</h1>";
        if (!account) {
            body += "<p>尚未登录。<a href=\"/cgi-bin/xlogin?appid=4564594275&amp;s_url=" +
                    HtmlEscape(CallbackAddress()) + "\">QQ登录</a></p>";
        } else {
            body += "<p>QQ " + HtmlEscape(account->qq) + "（" + HtmlEscape(account->nick) + "）</p>";
            body += "<table><tr><th>系统</th><th>大区</th><th>角色</th><th>等级</th><th>段位</th><th>信誉分</th>"
                    "<th>英雄数</th></tr>";
            // An area of 1 is shown as Android and every other value as iOS; an absent credit is
            // shown as "-".
            for (const CDemoRole& role : account->roles)
                body += "<tr><td>" + std::string(role.area == 1 ? "安卓" : "iOS") + "</td><td>" +
                        std::to_string(role.partition) + "</td><td>" + HtmlEscape(role.name) + "</td><td>" +
                        std::to_string(role.level) + "</td><td>" + std::to_string(role.gradeLevel) + "</td><td>" +
                        (role.credit ? std::to_string(*role.credit) : "-") + "</td><td>" +
                        std::to_string(role.heroes.size()) + "</td></tr>";
            body += "</table>";
        }
        res.set_content(HtmlPage("个人资料", body), "text/html; charset=utf-8");
    }

    // The path is joined without checks, so file must stay a fixed name, as in
    // RegisterGameHandlers, and never come from a request. The file is read anew each time, so an
    // edit shows without a restart.
    void DataFile(httplib::Response& res, const char* file, const char* type) {
        std::ifstream in(m_ctx.options.dataDir + "/" + file, std::ios::binary);
        if (!in) {
            res.status = 404;
            res.set_content("not found\n", "text/plain; charset=utf-8");
            return;
        }
        std::stringstream bytes;
        bytes << in.rdbuf();
        res.set_content(bytes.str(), type);
    }

private:
    static void Unavailable(httplib::Response& res) {
        res.status = 500;
        res.set_content("service unavailable\n", "text/plain; charset=utf-8");
    }

    // Leaves the status to the caller, which sets it beforehand. The values passed in come from
    // the request and are escaped for the attributes they fill; the password is never filled in
    // again.
    void ShowForm(httplib::Response& res, const std::string& target, const std::string& appid,
                  const std::string& qq, const std::string& error) {
        std::string body = "<h1>QQ登录</h1>";
        if (!error.empty()) body += "<p class=\"err\">" + HtmlEscape(error) + "</p>";
        body += "<form method=\"post\" action=\"/cgi-bin/xlogin\">"
                "<input type=\"hidden\" name=\"s_url\" value=\"" + HtmlEscape(target) + "\">"
                "<input type=\"hidden\" name=\"appid\" value=\"" + HtmlEscape(appid) + "\">"
                "<p><label>QQ号码 <input id=\"u\" name=\"u\" value=\"" + HtmlEscape(qq) + "\" autocomplete=\"username\"></label></p>"
                "<p><label>密码 <input id=\"p\" name=\"p\" type=\"password\" autocomplete=\"current-password\"></label></p>"
                "<p><input id=\"login_button\" type=\"submit\" value=\"登录\"></p></form>";
        res.set_content(HtmlPage("QQ登录", body), "text/html; charset=utf-8");
    }

    // The sign-in sends the browser on only to the callback page the program
    // is configured with (this server's own, see WriteProgramConfig), spelt
    // exactly so: anything else would make the page an open redirect.
    bool RedirectAllowed(const std::string& target) const { return target == CallbackAddress(); }

    std::string CallbackAddress() const { return m_ctx.base + kCallbackPath; }

    // Returns null unless the session key is known and the uin cookie names the same account: a
    // session of 10001 needs "uin=o10001". The result is also null if the account file no longer
    // holds that number.
    const CDemoQqAccount* SignedIn(const httplib::Request& req) const {
        std::map<std::string, std::string> cookies = ParseCookieHeader(req.get_header_value("Cookie"));
        auto skey = cookies.find("skey");
        auto uin = cookies.find("uin");
        if (skey == cookies.end() || uin == cookies.end()) return nullptr;
        std::optional<std::string> qq = m_ctx.store.FindSession(skey->second);
        if (!qq || uin->second != "o" + *qq) return nullptr;
        return m_ctx.game.FindQq(*qq);
    }

    // Compares the numbers as text, so nothing has to be parsed and malformed input simply fails
    // to match: "1" finds area 1, while "01" and "" do not. A null roleId matches any role.
    static const CDemoRole* FindRole(const CDemoQqAccount& account, const std::string& area,
                                     const std::string& partition, const std::string* roleId) {
        for (const CDemoRole& role : account.roles)
            if (std::to_string(role.area) == area && std::to_string(role.partition) == partition &&
                (!roleId || *roleId == role.roleId))
                return &role;
        return nullptr;
    }

    CStandinContext& m_ctx;
};

}  // namespace

void RegisterGameHandlers(httplib::Server& server, CStandinContext& context) {
    // Each handler holds a share of the site object, which keeps it alive after this function
    // returns, for as long as the server keeps its handlers. The context is held by reference only
    // and must outlive the server.
    auto site = std::make_shared<CGameSite>(context);
    using httplib::Request;
    using httplib::Response;
    server.Get("/cgi-bin/xlogin", [site](const Request& req, Response& res) { site->LoginForm(req, res); });
    server.Post("/cgi-bin/xlogin", [site](const Request& req, Response& res) { site->LoginSubmit(req, res); });
    server.Get(kCallbackPath, [site](const Request& req, Response& res) { site->Callback(req, res); });
    server.Get("/main", [site](const Request& req, Response& res) { site->RoleAttributes(req, res); });
    server.Get("/yxzj/web201605/GetHeroSkin.php",
               [site](const Request& req, Response& res) { site->HeroSkins(req, res); });
    server.Get("/web201605/personal.shtml", [site](const Request& req, Response& res) { site->Personal(req, res); });
    server.Get("/lendrix/heroskinlist0419.txt", [site](const Request&, Response& res) {
        site->DataFile(res, "heroskinlist0419.txt", "text/plain; charset=utf-8");
    });
    server.Get("/biz/hero/champion.js",
               [site](const Request&, Response& res) { site->DataFile(res, "champion.js", kScriptType); });
    server.Get("/biz/hero/skins.js",
               [site](const Request&, Response& res) { site->DataFile(res, "skins.js", kScriptType); });
}
