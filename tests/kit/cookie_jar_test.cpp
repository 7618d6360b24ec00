// The headless browser's cookie store: which cookies an address gets (host-only
// and domain cookies, paths, expiry, Secure), the end of a session, and what a
// page's document.cookie may set.

#include "kit/headless/cookie_jar.h"

#include <gtest/gtest.h>

namespace {

using kit::headless::CCookieJar;
using kit::headless::CookieLine;

constexpr std::time_t kNow = 1'700'000'000;
// 2100-01-01: far enough ahead for the store's own clock.
const std::string kLater = "4102444800";

CookieLine Cookie(const char* line) {
    auto cookie = kit::headless::ReadCookieLine(line);
    EXPECT_TRUE(cookie) << line;
    return cookie.value_or(CookieLine{});
}

TEST(CookieJar, LinesAreReadAsLibcurlListsThem) {
    CookieLine c = Cookie("#HttpOnly_.Example.com\tTRUE\t/p\tTRUE\t0\tname\tv=a\tb");
    EXPECT_EQ(c.domain, "example.com");
    EXPECT_TRUE(c.includeSubdomains);
    EXPECT_EQ(c.path, "/p");
    EXPECT_TRUE(c.secure);
    EXPECT_EQ(c.expires, 0);
    EXPECT_EQ(c.name, "name");
    EXPECT_EQ(c.value, "v=a\tb");
    EXPECT_FALSE(kit::headless::ReadCookieLine("# a comment"));
    EXPECT_FALSE(kit::headless::ReadCookieLine("example.com\tFALSE\t/\tFALSE\t0\tname"));
    EXPECT_FALSE(kit::headless::ReadCookieLine("example.com\tFALSE\t/\tFALSE\tsoon\tname\tvalue"));
}

TEST(CookieJar, AnAddressGetsTheCookiesOfItsHostDomainAndPath) {
    struct Case {
        const char* cookie;
        const char* url;
        bool applies;
    } cases[] = {
        // A domain cookie: the domain itself and every host below it.
        {".example.com\tTRUE\t/\tFALSE\t0\td\t1", "http://example.com/", true},
        {".example.com\tTRUE\t/\tFALSE\t0\td\t1", "http://a.b.EXAMPLE.com/x", true},
        {".example.com\tTRUE\t/\tFALSE\t0\td\t1", "http://badexample.com/", false},
        {".example.com\tTRUE\t/\tFALSE\t0\td\t1", "http://example.com.evil/", false},
        // A host-only cookie: that host alone.
        {"a.example.com\tFALSE\t/\tFALSE\t0\th\t1", "http://a.example.com:8080/", true},
        {"a.example.com\tFALSE\t/\tFALSE\t0\th\t1", "http://b.a.example.com/", false},
        {"a.example.com\tFALSE\t/\tFALSE\t0\th\t1", "http://example.com/", false},
        // An address is matched exactly, never as a domain.
        {"127.0.0.1\tTRUE\t/\tFALSE\t0\tip\t1", "http://127.0.0.1/", true},
        {"0.0.1\tTRUE\t/\tFALSE\t0\tip\t1", "http://127.0.0.1/", false},
        // Paths: a prefix that ends at a "/".
        {"example.com\tFALSE\t/docs\tFALSE\t0\tp\t1", "http://example.com/docs", true},
        {"example.com\tFALSE\t/docs\tFALSE\t0\tp\t1", "http://example.com/docs/a/b?q", true},
        {"example.com\tFALSE\t/docs\tFALSE\t0\tp\t1", "http://example.com/docsets", false},
        {"example.com\tFALSE\t/docs\tFALSE\t0\tp\t1", "http://example.com/", false},
        {"example.com\tFALSE\t/docs/\tFALSE\t0\tp\t1", "http://example.com/docs/x", true},
        {"example.com\tFALSE\t/docs/\tFALSE\t0\tp\t1", "http://example.com/docs", false},
        // Secure cookies go over https only.
        {"example.com\tFALSE\t/\tTRUE\t0\ts\t1", "https://example.com/", true},
        {"example.com\tFALSE\t/\tTRUE\t0\ts\t1", "http://example.com/", false},
        // Loopback is a secure place, as for libcurl, which sends them there.
        {"localhost\tFALSE\t/\tTRUE\t0\ts\t1", "http://localhost/", true},
        {"127.0.0.1\tFALSE\t/\tTRUE\t0\ts\t1", "http://127.0.0.1:8080/", true},
        // Expiry: a session cookie lasts; a past date has ended it.
        {"example.com\tFALSE\t/\tFALSE\t1\te\t1", "http://example.com/", false},
        {"example.com\tFALSE\t/\tFALSE\t1700000000\te\t1", "http://example.com/", false},
        {"example.com\tFALSE\t/\tFALSE\t1700000001\te\t1", "http://example.com/", true},
        // Only web addresses carry cookies.
        {"example.com\tFALSE\t/\tFALSE\t0\tx\t1", "ftp://example.com/", false},
        {"example.com\tFALSE\t/\tFALSE\t0\tx\t1", "not an address", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kit::headless::CookieApplies(Cookie(c.cookie), c.url, kNow), c.applies)
            << c.cookie << " for " << c.url;
}

TEST(CookieJar, TheStoreAnswersLongestPathFirstAndNothingWhenNoneApplies) {
    CCookieJar jar;
    EXPECT_EQ(jar.CookiesFor("http://shop.example/"), std::nullopt);
    ASSERT_TRUE(jar.Add(".shop.example\tTRUE\t/\tFALSE\t0\troot\t1"));
    ASSERT_TRUE(jar.Add("shop.example\tFALSE\t/cart/items\tFALSE\t0\tdeep\t3"));
    ASSERT_TRUE(jar.Add("shop.example\tFALSE\t/cart\tFALSE\t0\tmid\t2"));
    ASSERT_TRUE(jar.Add("shop.example\tFALSE\t/\tTRUE\t0\tsafe\t4"));
    EXPECT_EQ(jar.CookiesFor("http://shop.example/cart/items/7"), "deep=3; mid=2; root=1");
    EXPECT_EQ(jar.CookiesFor("https://shop.example/"), "root=1; safe=4");
    EXPECT_EQ(jar.CookiesFor("http://www.shop.example/cart"), "root=1");
    EXPECT_EQ(jar.CookiesFor("http://other.example/"), std::nullopt);
    // A Set-Cookie line names its domain; the same name, domain and path
    // replace the cookie.
    ASSERT_TRUE(jar.Add("Set-Cookie: root=9; Domain=shop.example; Path=/"));
    EXPECT_EQ(jar.CookiesFor("http://shop.example/"), "root=9");
    // A cookie set to expire in the past is gone.
    ASSERT_TRUE(jar.Add("shop.example\tFALSE\t/cart\tFALSE\t1\tmid\t"));
    EXPECT_EQ(jar.CookiesFor("http://shop.example/cart"), "root=9");
    EXPECT_FALSE(jar.Add("shop.example\tFALSE\t/\tFALSE\t0\tsplit\t1\nx"));
}

TEST(CookieJar, TheEndOfASessionDropsOnlySessionCookies) {
    CCookieJar jar;
    ASSERT_TRUE(jar.Add("site.example\tFALSE\t/\tFALSE\t0\tsession\t1"));
    ASSERT_TRUE(jar.Add("site.example\tFALSE\t/\tFALSE\t" + kLater + "\tkept\t2"));
    EXPECT_EQ(jar.CookiesFor("http://site.example/"), "session=1; kept=2");
    jar.EndSession();
    EXPECT_EQ(jar.CookiesFor("http://site.example/"), "kept=2");
    EXPECT_EQ(jar.Lines().size(), 1u);
}

TEST(CookieJar, TwoStoresAreApart) {
    CCookieJar one, two;
    ASSERT_TRUE(one.Add("site.example\tFALSE\t/\tFALSE\t0\tmine\t1"));
    EXPECT_EQ(two.CookiesFor("http://site.example/"), std::nullopt);
}

TEST(CookieJar, ADocumentSetsCookiesForItsHostOrAParentDomain) {
    CCookieJar jar;
    const std::string page = "http://www.shop.example/cart/view.html";
    struct Case {
        const char* text;
        const char* url;           // where to look
        const char* expected;      // what that address gets afterwards (null: nothing)
    } cases[] = {
        // No domain: the page's host alone, the page's folder by default.
        {"a=1", "http://www.shop.example/cart/x", "a=1"},
        {"a=1", "http://m.www.shop.example/cart/x", nullptr},
        {"a=1", "http://www.shop.example/other", nullptr},
        // A parent domain the host lies in, and a path of the page's choice.
        {"b=2; domain=.shop.example; path=/", "http://m.shop.example/", "b=2"},
        // A domain the host does not lie in sets nothing.
        {"c=3; Domain=other.example; path=/", "http://other.example/", nullptr},
        {"c=3; Domain=ww.shop.example; path=/", "http://ww.shop.example/", "b=2"},
        // Nothing to set.
        {"", "http://www.shop.example/cart/x", "a=1; b=2"},
        {" ; ", "http://www.shop.example/cart/x", "a=1; b=2"},
        {"d=4\r\nSet-Cookie: e=5", "http://www.shop.example/cart/x", "a=1; b=2"},
    };
    for (const Case& c : cases) {
        jar.SetFromDocument(page, c.text);
        const auto got = jar.CookiesFor(c.url);
        if (c.expected)
            EXPECT_EQ(got, c.expected) << c.text << " at " << c.url;
        else
            EXPECT_EQ(got, std::nullopt) << c.text << " at " << c.url;
    }
    // A page that is no web page has no cookies to set.
    jar.SetFromDocument("about:blank", "f=6; path=/");
    EXPECT_EQ(jar.Lines().size(), 2u);
}

}  // namespace
