// The cookie store of the embedded browser: WebKitGTK's cookie manager of the
// web context every browser control shares. Its calls are
// asynchronous; the program reads cookies synchronously, so each call waits
// (bounded) in a nested loop that holds off the seller's input.
//
// The context runs only while a browser shows a page; its cookies live in its
// network process. When it goes, the program keeps them in a cookie jar of its
// own (libsoup's, the one WebKit's network process uses), answers from it while
// no context runs, and hands them to the next context before its first page.

#include <libsoup/soup.h>

#include <functional>
#include <memory>

#include "kit/gtk/gtk_internal.h"
#include "kit/gtk/gtk_webkit.h"

namespace kit::gtk {

namespace {

constexpr int kCookieWaitMs = 5000;

WebKitCookieManager* Manager(WebKitWebContext* context) { return webkit_web_context_get_cookie_manager(context); }

// What the store holds while no context runs.
SoupCookieJar* KeptJar() {
    static SoupCookieJar* jar = soup_cookie_jar_new();
    return jar;
}

// Counts the changes the program made to a running context's cookies, so a
// copy taken before one is known to be stale.
unsigned g_cookieEdits = 0;

void FreeCookies(GList* cookies) { g_list_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free)); }

struct CookieList {
    bool done = false;
    Owned<GList, FreeCookies> cookies;
};

// The waiting caller and the reply share the pending list: a caller that has
// stopped waiting leaves it to the reply, and it goes with the last holder.
using PendingCookies = std::shared_ptr<CookieList>;

void Deliver(const PendingCookies& pending, GList* cookies) {
    pending->cookies.reset(cookies);
    pending->done = true;
}

// Counts the replies still to come; shared the same way.
using Outstanding = std::shared_ptr<int>;

// "name=value; …" of a GList or GSList of cookies.
template <typename List>
std::string CookieHeader(List* cookies) {
    std::string text;
    for (List* c = cookies; c; c = c->next) {
        auto* cookie = static_cast<SoupCookie*>(c->data);
        if (!text.empty()) text += "; ";
        text += soup_cookie_get_name(cookie);
        text += "=";
        text += soup_cookie_get_value(cookie);
    }
    return text;
}

void FreeCookieSList(GSList* cookies) { g_slist_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free)); }

std::optional<std::string> ReadKeptCookies(const std::string& url) {
    const Owned<GUri, g_uri_unref> uri(g_uri_parse(url.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr));
    if (!uri) return std::nullopt;
    const Owned<GSList, FreeCookieSList> cookies(soup_cookie_jar_get_cookie_list(KeptJar(), uri.get(), TRUE));
    std::string text = CookieHeader(cookies.get());
    if (text.empty()) return std::nullopt;
    return text;
}

void DropKeptSessionCookies() {
    const Owned<GSList, FreeCookieSList> cookies(soup_cookie_jar_all_cookies(KeptJar()));
    for (GSList* c = cookies.get(); c; c = c->next) {
        auto* cookie = static_cast<SoupCookie*>(c->data);
        if (!soup_cookie_get_expires(cookie)) soup_cookie_jar_delete_cookie(KeptJar(), cookie);
    }
}

}  // namespace

std::optional<std::string> ReadCookies(const std::string& url) {
    WebKitWebContext* context = RunningBrowserContext();
    if (!context) return ReadKeptCookies(url);
    auto pending = std::make_shared<CookieList>();
    StartAsync(
        pending,
        [&](GAsyncReadyCallback reply, gpointer state) {
            webkit_cookie_manager_get_cookies(Manager(context), url.c_str(), nullptr, reply, state);
        },
        [](GObject* source, GAsyncResult* result, PendingCookies& pending) {
            Deliver(pending, webkit_cookie_manager_get_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr));
        });
    if (!WaitNested([&] { return pending->done; }, kCookieWaitMs)) return std::nullopt;
    std::string text = CookieHeader(pending->cookies.get());
    pending->cookies.reset();
    if (text.empty()) return std::nullopt;
    return text;
}

void DropSessionCookies() {
    WebKitWebContext* context = RunningBrowserContext();
    if (!context) {
        DropKeptSessionCookies();
        return;
    }
    ++g_cookieEdits;
    auto pending = std::make_shared<CookieList>();
    StartAsync(
        pending,
        [&](GAsyncReadyCallback reply, gpointer state) {
            webkit_cookie_manager_get_all_cookies(Manager(context), nullptr, reply, state);
        },
        [](GObject* source, GAsyncResult* result, PendingCookies& pending) {
            Deliver(pending, webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr));
        });
    if (!WaitNested([&] { return pending->done; }, kCookieWaitMs)) return;
    Outstanding outstanding = std::make_shared<int>(0);
    for (GList* c = pending->cookies.get(); c; c = c->next) {
        auto* cookie = static_cast<SoupCookie*>(c->data);
        if (soup_cookie_get_expires(cookie)) continue;  // persistent: it outlives the session
        ++*outstanding;
        StartAsync(
            outstanding,
            [&](GAsyncReadyCallback reply, gpointer state) {
                webkit_cookie_manager_delete_cookie(Manager(context), cookie, nullptr, reply, state);
            },
            [](GObject* source, GAsyncResult* result, Outstanding& outstanding) {
                webkit_cookie_manager_delete_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
                --*outstanding;
            });
    }
    WaitNested([&] { return *outstanding <= 0; }, kCookieWaitMs);
    pending->cookies.reset();
}

void CollectCookies(WebKitWebContext* context, std::function<void(GList* cookies, bool current)> done) {
    struct Collect {
        std::function<void(GList*, bool)> done;
        unsigned edits;
        Owned<GList, FreeCookies> cookies;
        bool current = false;
    };
    StartAsync(
        Collect{std::move(done), g_cookieEdits, nullptr},
        [&](GAsyncReadyCallback reply, gpointer state) {
            webkit_cookie_manager_get_all_cookies(Manager(context), nullptr, reply, state);
        },
        [](GObject* source, GAsyncResult* result, Collect& collect) {
            GError* raw = nullptr;
            collect.cookies.reset(
                webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, &raw));
            const GErrorOwned error(raw);
            collect.current = !error && collect.edits == g_cookieEdits;
            // The reply holds the cookie manager, which must not outlive its
            // context: done, which may end the context, runs once the reply
            // is gone. The state goes along to that last step.
            g_object_weak_ref(
                G_OBJECT(result),
                [](gpointer data, GObject*) {
                    g_idle_add(
                        [](gpointer data) -> gboolean {
                            const std::unique_ptr<Collect> collect = Take<Collect>(data);
                            collect->done(collect->cookies.get(), collect->current);
                            return G_SOURCE_REMOVE;
                        },
                        data);
                },
                Hand(std::make_unique<Collect>(std::move(collect))));
        });
}

void KeepCookies(GList* cookies) {
    SoupCookieJar* jar = KeptJar();
    const Owned<GSList, FreeCookieSList> old(soup_cookie_jar_all_cookies(jar));
    for (GSList* c = old.get(); c; c = c->next) soup_cookie_jar_delete_cookie(jar, static_cast<SoupCookie*>(c->data));
    // The jar takes over the copy it is given.
    for (GList* c = cookies; c; c = c->next) soup_cookie_jar_add_cookie(jar, soup_cookie_copy(static_cast<SoupCookie*>(c->data)));
}

void RestoreCookies(WebKitWebContext* context) {
    const Owned<GSList, FreeCookieSList> kept(soup_cookie_jar_all_cookies(KeptJar()));
    if (!kept) return;
    Outstanding outstanding = std::make_shared<int>(0);
    for (GSList* c = kept.get(); c; c = c->next) {
        ++*outstanding;
        StartAsync(
            outstanding,
            [&](GAsyncReadyCallback reply, gpointer state) {
                webkit_cookie_manager_add_cookie(Manager(context), static_cast<SoupCookie*>(c->data), nullptr, reply,
                                                 state);
            },
            [](GObject* source, GAsyncResult* result, Outstanding& outstanding) {
                webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
                --*outstanding;
            });
    }
    // The pages to come must find them.
    WaitNested([&] { return *outstanding <= 0; }, kCookieWaitMs);
    KeepCookies(nullptr);
}

}  // namespace kit::gtk
