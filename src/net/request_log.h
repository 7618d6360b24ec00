#pragma once
// The program's log of failed requests: one line per request that found no
// peer, met a certificate nobody trusts, was cut short or got a status other
// than 200, so that a sign-in that shows nothing still says somewhere why.
// The line names the request as its caller did, the address without its
// query (where the marketplace's requests carry the user and the token) and
// libcurl's error text or the status; never a field, a cookie or a key.
//
// Where the lines go is the program's to say, once, before any request
// starts; until then they go nowhere.

#include <string>

struct HttpReply;

namespace net {

using RequestLogSink = void (*)(const std::string& line);

void SetRequestLogSink(RequestLogSink sink);

// The address as the log shows it: scheme, host, port and path, without the
// query, the fragment or any user and password.
std::string AddressForLog(const std::string& url);

// The line for a failed reply; empty when the reply was ok or nothing was
// sent for want of an address.
std::string FailedRequestLine(const char* name, const std::string& url, const HttpReply& reply);

// Passes that line to the sink, when there is a line and a sink.
void LogFailedRequest(const char* name, const std::string& url, const HttpReply& reply);

}  // namespace net
