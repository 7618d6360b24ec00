#pragma once
// The rental listing as the publish window fills it, and what the marketplace
// answered to a publish, a modify and a screenshot: plain records, shared by
// the marketplace protocol, the publication and the publish window.

#include <optional>
#include <string>
#include <vector>

// The publish window's listing record. A publish attempt overwrites what it
// fills; a modify attempt touches actid only.
struct ListingInfo {
    std::string user;     // game login account, UTF-8
    std::string passwd;   // game login password, UTF-8 (sent enciphered only)
    std::string frame;    // no control fills it: always empty
    std::string actid;    // shelf ID of a modify; empty for a publish
    std::string product;  // listing title, UTF-8
    std::vector<std::string> labels;  // the accepted labels, UTF-8, in box order
    bool appointment = true;
    bool ranking = true;
    bool errorpay = false;
    int limit = 0;
    float money = 1;
    float deposit = 0;
    float ten = 10;
    float morning = 5;
    float night = 9;
    float day = 24;
    float week = 168;
    float shortest = 1;
    float longest = 30;
    std::string starttime;    // "08:00"
    std::string endtime;      // "24:00"
    std::string description;  // UTF-8, may hold quotes, backslashes and line breaks
};

// The marketplace's answer to a publish or modify, as read from the reply.
struct ListingReply {
    enum class Kind {
        Failed,    // not enciphered, not sent, no 200, unreadable, not JSON, or "status" not a string
        NoStatus,  // a document without "status": taken as accepted, nothing to show
        Answered,  // status and content below
    } kind = Kind::Failed;
    int status = -1;
    std::string content;                // UTF-8
    std::optional<std::string> reason;  // "kill_data"."reason", UTF-8
    std::optional<std::string> etimer;  // "kill_data"."etimer", UTF-8
};

// The marketplace's answer to a screenshot.
struct UploadReply {
    enum class Kind {
        NotSent,   // the cipher yielded nothing or the transfer failed (or no 200)
        Answered,  // status as the content reader gives it (-1: unreadable)
    } kind = Kind::NotSent;
    int status = -1;
    std::string content;  // code page 936: the reason (status 0) or the picture's address
};
