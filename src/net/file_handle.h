#pragma once
// A C stream that closes itself.

#include <cstdio>
#include <memory>

namespace net {

struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace net
