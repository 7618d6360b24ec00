#pragma once
// The marketplace's account sign-in: the seller's name and password, each
// enciphered, posted as a form to the "login" address.

#include <string>

#include "records/sign_in_reply.h"

class CDownloader;
class CCancelToken;
struct CSettings;

// The path of the sign-in behind the marketplace's site address.
inline constexpr const char* kSignInPath = "/login/zsLogin";

// "username=<HEX>&password=<HEX>" of the UTF-8 name and password; empty when
// the cipher yields nothing for either.
std::string BuildSignInBody(const std::string& nameUtf8, const std::string& passwordUtf8, const std::string& key);

// Posts the sign-in with client (the sign-in's own, not the shared one),
// offering gzip and deflate. The address is "login" of the settings file,
// the marketplace's sign-in page by default.
// A cancel, when given, ends the request (it then counts as not sent).
SignInReply RequestAccountSignIn(const CSettings& settings, CDownloader& client, const std::string& nameUtf8,
                                 const std::string& passwordUtf8, const CCancelToken* cancel = nullptr);
