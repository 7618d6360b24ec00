#pragma once
// Where the body of one transfer goes: into memory, up to the reply limit,
// or into an open file, unlimited.

#include <curl/curl.h>

#include <cstddef>
#include <cstdio>
#include <string>

#include "net/curl_handles.h"

namespace net {

class CReplySink {
public:
    // file: where the body is written; null keeps it in memory.
    explicit CReplySink(std::FILE* file = nullptr) : m_file(file) {}
    CReplySink(const CReplySink&) = delete;
    CReplySink& operator=(const CReplySink&) = delete;

    // Points the transfer's body at this sink.
    void ConnectTo(CURL* easy, OptionSetter& set);
    std::string TakeBody() { return std::move(m_body); }

private:
    static std::size_t Write(char* data, std::size_t size, std::size_t count, void* self);

    CURL* m_easy = nullptr;
    std::FILE* m_file;
    std::string m_body;
};

}  // namespace net
