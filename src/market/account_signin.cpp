/*
 * Sends an account sign-in and reports how far it got. BuildSignInBody enciphers the name and the
 * password separately into a form body, and RequestAccountSignIn posts it and reads the reply with
 * the same transport key. An empty body is the signal that enciphering failed, and then nothing is
 * sent.
 */
#include "market/account_signin.h"

#include "cipher/cipher.h"
#include "config/profile.h"
#include "config/settings.h"
#include "market/protocol.h"
#include "net/downloader.h"
#include "text/secret.h"

std::string BuildSignInBody(const std::string& nameUtf8, const std::string& passwordUtf8, const std::string& key) {
    const auto name = EncryptText(nameUtf8, key);
    auto password = EncryptText(passwordUtf8, key);
    if (!name || !password) return {};
    std::string body = "username=" + *name + "&password=" + *password;
    // Anyone who reads this process's memory finds the transport key as well.
    WipeSecret(*password);
    return body;
}

SignInReply RequestAccountSignIn(const CSettings& settings, CDownloader& client, const std::string& nameUtf8,
                                 const std::string& passwordUtf8, const CCancelToken* cancel) {
    SignInReply result;
    HttpRequest request{.postFields = BuildSignInBody(nameUtf8, passwordUtf8, settings.transportKey),
                        .acceptEncoding = "gzip,deflate"};
    if (request.postFields.empty()) {
        result.kind = SignInReply::Kind::NotEnciphered;
        return result;
    }
    request.url = ReadConfigUrl(kConfigLogin, settings.site + kSignInPath);
    request.cancel = cancel;
    request.name = "sign-in";
    HttpReply reply = client.Fetch(request);
    // Wiped before the reply is looked at, so the early return for a failed fetch is covered too.
    WipeSecret(request.postFields);
    // A failed fetch leaves the kind at its default.
    if (!reply.ok) return result;
    result.kind = SignInReply::Kind::Answered;
    result.status = ParseMessageReply(reply.body, settings.transportKey, result.message);
    return result;
}
