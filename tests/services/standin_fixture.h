#pragma once
// Starts ldx-standin in-process on loopback port 0 with an in-memory database
// and offers a client that speaks the marketplace protocol.

#include <gtest/gtest.h>
#include <httplib.h>

#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "cipher/cipher.h"
#include "market_protocol.h"
#include "standin_server.h"

class StandinTest : public ::testing::Test {
protected:
    static constexpr const char* kKey = "Ldx17048";
    static constexpr const char* kPasswordKey = "LdxPwdKey1704080";
    static constexpr const char* kDemoPassword = "lendrix-demo";

    virtual void Adjust(CStandinOptions&) {}

    void SetUp() override {
        CStandinOptions options;
        options.dbPath = ":memory:";
        options.listenHost = "127.0.0.1";
        options.httpPort = 0;
        options.sntpPort = 0;
        Adjust(options);
        m_server = std::make_unique<CStandinServer>(options);
        std::string why;
        ASSERT_TRUE(m_server->Start(&why)) << why;
        m_client = std::make_unique<httplib::Client>("127.0.0.1", m_server->HttpPort());
        m_client->set_read_timeout(10, 0);
    }

    // The server is stopped by its destructor as well, so a failed assertion
    // cannot leave it listening.
    void TearDown() override {
        m_client.reset();
        if (m_server) m_server->Stop();
        m_server.reset();
    }

    httplib::Client& Client() { return *m_client; }
    CStandinServer& Server() { return *m_server; }

    static std::string Enc(const std::string& text, const std::string& key = kKey) {
        return EncryptText(text, key).value();
    }

    // Deciphers a reply body and parses it; null when it does not open.
    static CJsonPtr Open(const std::string& body, const std::string& key = kKey) {
        std::optional<std::string> text = DecryptText(body, key);
        return CJsonPtr(text ? cJSON_Parse(text->c_str()) : nullptr);
    }

    static std::string Str(const cJSON* object, const char* key) {
        const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
        return cJSON_IsString(item) ? item->valuestring : "<missing>";
    }

    static std::string Today() { return LocalDateText(std::time(nullptr)); }
    static std::string TokenFor(const std::string& user, const std::string& date = Today()) {
        return Md5Hex(user + date + kKey);
    }

    // "action?uname=...&version=...&token=..." for a seller of today.
    static std::string SellerQuery(const std::string& action, const std::string& user,
                                   const std::string& extra = "", const std::string& version = "1.0.0.8") {
        return action + "?uname=" + user + "&version=" + version + extra + "&token=" + TokenFor(user);
    }

    httplib::Result Business(const std::string& queryText) {
        return Client().Get(("/business/Qorvel?" + Enc(queryText)).c_str());
    }

    // A business request whose reply opens to JSON; fails the test otherwise.
    CJsonPtr BusinessJson(const std::string& queryText) {
        httplib::Result res = Business(queryText);
        EXPECT_TRUE(res) << "no answer";
        if (!res) return nullptr;
        EXPECT_EQ(res->status, 200);
        CJsonPtr json = Open(res->body);
        EXPECT_TRUE(json) << "reply does not open: " << res->body;
        return json;
    }

    std::unique_ptr<CStandinServer> m_server;
    std::unique_ptr<httplib::Client> m_client;
};
