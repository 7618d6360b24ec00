#include "appservices/site_origin.h"

#include <gtest/gtest.h>

namespace {

TEST(OriginOf, NormalisesSchemeHostAndPort) {
    struct Case {
        const char* url;
        const char* origin;
    } cases[] = {
        {"http://a.example", "http://a.example:80"},
        {"HTTPS://A.Example/path?q", "https://a.example:443"},
        {"https://a.example:443/", "https://a.example:443"},
        {"http://a.example:080/", "http://a.example:80"},
        {"http://a.example:8080#top", "http://a.example:8080"},
        {"http://127.0.0.1:5000", "http://127.0.0.1:5000"},
        {"http://a.example:/", "http://a.example:80"},
        {"http://[::1]:8080/x", "http://[::1]:8080"},
        {"http://[::1]/", "http://[::1]:80"},
        {"https://[2001:DB8::A]/", "https://[2001:db8::a]:443"},
        {"http://[fe80::1%25eth0]:81/", "http://[fe80::1%25eth0]:81"},
        {"http://a.example/x://y", "http://a.example:80"},
        {"ftp://a.example/", ""},
        {"about:blank", ""},
        {"http://user@a.example/", ""},
        {"http://:pw@a.example/", ""},
        {"http://a.example:8080@evil.example/", ""},
        {"http://a.example:12x/", ""},
        {"http://a.example:999999/", ""},
        {"http:///path", ""},
        {"http:/a.example/", ""},
        {"http:a.example", ""},
        {"http://", ""},
        {"a.example", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(OriginOf(c.url), c.origin) << c.url;
}

}  // namespace
