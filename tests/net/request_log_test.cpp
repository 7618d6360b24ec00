#include "net/request_log.h"

#include <gtest/gtest.h>

#include <string>

#include "net/http_types.h"

namespace {

// What the log may show of an address: never the query (the marketplace's
// user and token), a fragment or the user and password of the authority.
TEST(RequestLog, AddressLosesQueryFragmentAndCredentials) {
    const struct {
        const char* url;
        const char* shown;
    } cases[] = {
        {"http://127.0.0.1:8080/business/Qorvel?3f9a0c7e", "http://127.0.0.1:8080/business/Qorvel"},
        {"http://www.lendrix.com/business/Qorvel?", "http://www.lendrix.com/business/Qorvel"},
        {"https://seller:hunter2@market.example:8443/login/zsLogin#top", "https://market.example:8443/login/zsLogin"},
        {"ftp://user:pass@files.example/pub/a.txt", "ftp://files.example/pub/a.txt"},
        {"http://comm.aci.game.qq.com/main?game=cf&area=1", "http://comm.aci.game.qq.com/main"},
        {"not an address ?token=abc", "(an address that cannot be read)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(net::AddressForLog(c.url), c.shown);
    }
}

TEST(RequestLog, LineNamesRequestAddressAndWhy) {
    const auto reply = [](bool ok, long status, const char* error) {
        HttpReply r;
        r.ok = ok;
        r.status = status;
        r.error = error;
        return r;
    };
    const std::string url = "https://127.0.0.1:4443/login/zsLogin?u=seller01";
    const struct {
        const char* name;
        HttpReply reply;
        const char* line;
    } cases[] = {
        {"sign-in", reply(false, 0, "SSL certificate problem: self-signed certificate"),
         "sign-in request to https://127.0.0.1:4443/login/zsLogin failed: SSL certificate problem: self-signed "
         "certificate"},
        {"server areas", reply(false, 502, ""),
         "server areas request to https://127.0.0.1:4443/login/zsLogin failed: HTTP status 502"},
        {nullptr, reply(false, 404, ""), "HTTP request to https://127.0.0.1:4443/login/zsLogin failed: HTTP status 404"},
        // Nothing to say: it went well, or nothing failed that the reply knows of.
        {"sign-in", reply(true, 200, ""), ""},
        {"sign-in", reply(false, 0, ""), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(net::FailedRequestLine(c.name, url, c.reply), c.line);
    }
    EXPECT_EQ(net::FailedRequestLine("sign-in", "", reply(false, 0, "URL rejected")), "") << "no address, no request";
}

}  // namespace
