// The cookie store of the embedded browser: WebKitGTK's cookie manager of the
// web context every browser control shares. Its calls are
// asynchronous; the program reads cookies synchronously, so each call waits
// (bounded) in a nested loop that holds off the seller's input.

#include <libsoup/soup.h>

#include <memory>

#include "kit/gtk/gtk_internal.h"
#include "kit/gtk/gtk_webkit.h"

namespace kit::gtk {

namespace {

constexpr int kCookieWaitMs = 5000;

WebKitCookieManager* Manager() { return webkit_web_context_get_cookie_manager(BrowserContext()); }

void FreeCookies(GList* cookies) { g_list_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free)); }

struct CookieList {
    bool done = false;
    Owned<GList, FreeCookies> cookies;
};

// Hands the finished list to the waiting caller; when the caller has stopped
// waiting, it goes with the last holder of the pending state.
void Deliver(std::shared_ptr<CookieList>* keep, GList* cookies) {
    (*keep)->cookies.reset(cookies);
    (*keep)->done = true;
    delete keep;
}

}  // namespace

std::optional<std::string> ReadCookies(const std::string& url) {
    auto pending = std::make_shared<CookieList>();
    webkit_cookie_manager_get_cookies(
        Manager(), url.c_str(), nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            GList* cookies = webkit_cookie_manager_get_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
            Deliver(static_cast<std::shared_ptr<CookieList>*>(data), cookies);
        },
        new std::shared_ptr<CookieList>(pending));
    if (!WaitNested([&] { return pending->done; }, kCookieWaitMs)) return std::nullopt;
    std::string text;
    for (GList* c = pending->cookies.get(); c; c = c->next) {
        auto* cookie = static_cast<SoupCookie*>(c->data);
        if (!text.empty()) text += "; ";
        text += soup_cookie_get_name(cookie);
        text += "=";
        text += soup_cookie_get_value(cookie);
    }
    pending->cookies.reset();
    if (text.empty()) return std::nullopt;
    return text;
}

void DropSessionCookies() {
    auto pending = std::make_shared<CookieList>();
    webkit_cookie_manager_get_all_cookies(
        Manager(), nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            GList* cookies = webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
            Deliver(static_cast<std::shared_ptr<CookieList>*>(data), cookies);
        },
        new std::shared_ptr<CookieList>(pending));
    if (!WaitNested([&] { return pending->done; }, kCookieWaitMs)) return;
    auto outstanding = std::make_shared<int>(0);
    for (GList* c = pending->cookies.get(); c; c = c->next) {
        auto* cookie = static_cast<SoupCookie*>(c->data);
        if (soup_cookie_get_expires(cookie)) continue;  // persistent: it outlives the session
        ++*outstanding;
        webkit_cookie_manager_delete_cookie(
            Manager(), cookie, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                webkit_cookie_manager_delete_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
                auto* keep = static_cast<std::shared_ptr<int>*>(data);
                --**keep;
                delete keep;
            },
            new std::shared_ptr<int>(outstanding));
    }
    WaitNested([&] { return *outstanding <= 0; }, kCookieWaitMs);
    pending->cookies.reset();
}

}  // namespace kit::gtk
