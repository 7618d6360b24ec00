#pragma once
// The marketplace request scheme: how a request address is composed, how the
// token is formed and how replies are opened and read.
//
// Everything here takes the transport key as an argument so that it can be
// used (and tested) without the application object; request.h has the forms
// that take the key and the addresses from the application's settings.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "net/json_reader.h"
#include "text/number.h"

// The path of every enciphered marketplace request behind the site address;
// the "?" belongs to it, the enciphered query follows it directly.
inline constexpr const char* kMarketRequestPath = "/business/Qorvel?";

// The program version sent with every marketplace request and compared by the
// version gate.
inline constexpr const char* kProgramVersion = "1.0.0.8";

// Configuration keys of the base addresses (section "ldx" of ldxconfig.ini).
inline constexpr const char* kConfigUpload = "upload";
inline constexpr const char* kConfigPublish = "publish";
inline constexpr const char* kConfigLogin = "login";
inline constexpr const char* kConfigRegister = "register";

// "action?uname=<user>&version=1.0.0.8[&actid=<actid>]&token=<token>", as plain
// text (the cipher protects it; nothing is percent-encoded). actid is sent only
// when given, possibly empty (publish sends "&actid=" with nothing after it).
std::string BuildUserQuery(std::string_view action, std::string_view user, std::string_view token,
                           const std::string* actid = nullptr);
// base + EncryptToHex(query). Nothing when the cipher yields nothing: such a
// request is not sent and counts as failed.
std::optional<std::string> ComposeRequestUrl(std::string_view base, std::string_view query,
                                             std::string_view key);

// The token's date, "YYYY-MM-DD" of serverTime in the local time zone. Nothing
// when the time has no calendar date on this system.
std::optional<std::string> TokenDate(std::int64_t serverTime);
// MD5 hex of user name + date + key; empty when the time has no date, so that
// requests go out with an empty token (and are refused) instead of a made-up one.
std::string ComputeToken(std::string_view userName, std::int64_t serverTime, std::string_view key);

// Reply pre-processing steps; each reader uses its own set.
enum ReplyStep : unsigned {
    kReplyCutAtLineBreak = 1u,  // keep only what comes before the first "\r\n"
    kReplyRemoveBlanks = 2u,    // drop every 0x20 wherever it stands
};
inline constexpr unsigned kReplyAllSteps = kReplyCutAtLineBreak | kReplyRemoveBlanks;

// Applies the chosen steps to reply in place, deciphers it with key and parses
// the result as JSON. Null when it does not decipher or is not JSON.
CJsonPtr OpenReply(std::string& reply, std::string_view key, unsigned steps);

// The three readers. reply is pre-processed in place; each returns the status,
// -1 when the reply cannot be read or has no "status". Outputs are written (in
// code page 936) when the reply carries them as strings, otherwise kept.
//
// Sign-in: status is the JSON number; "message" when it is a string.
int ParseMessageReply(std::string& reply, std::string_view key, std::string& message);
// Screenshot and QQ sign-in: status is the string read as a decimal; "content".
int ParseContentReply(std::string& reply, std::string_view key, std::string& content);
// Common settings: status as above; "content"."timestamp" and, only when the
// timestamp is there, "content"."tessversion".
int ParseSettingsReply(std::string& reply, std::string_view key, std::string& timestamp,
                       std::string& version);
