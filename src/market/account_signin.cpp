#include "market/account_signin.h"

#include "config/profile.h"
#include "config/settings.h"
#include "market/cipher.h"
#include "market/protocol.h"
#include "net/downloader.h"

std::string BuildSignInBody(const std::string& nameUtf8, const std::string& passwordUtf8, const std::string& key) {
    const auto name = EncryptText(nameUtf8, key);
    const auto password = EncryptText(passwordUtf8, key);
    if (!name || !password) return {};
    return "username=" + *name + "&password=" + *password;
}

SignInReply RequestAccountSignIn(const CSettings& settings, CDownloader& client, const std::string& nameUtf8,
                                 const std::string& passwordUtf8, const CCancelToken* cancel) {
    SignInReply result;
    const std::string body = BuildSignInBody(nameUtf8, passwordUtf8, settings.transportKey);
    if (body.empty()) {
        result.kind = SignInReply::Kind::NotEnciphered;
        return result;
    }
    const std::string url = ReadConfigUrl(kConfigLogin, settings.site + kSignInPath);
    HttpReply reply = client.Fetch({.url = url, .postFields = body, .acceptEncoding = "gzip,deflate", .cancel = cancel});
    if (!reply.ok) return result;
    result.kind = SignInReply::Kind::Answered;
    result.status = ParseMessageReply(reply.body, settings.transportKey, result.message);
    return result;
}
