/*
 * Reads a file's raw bytes into a string, block by block.
 */
#include "text/whole_file.h"

#include <cstdio>
#include <memory>

std::optional<std::string> ReadWholeFile(const std::string& path) {
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> file(std::fopen(path.c_str(), "rb"));
    if (!file) return std::nullopt;
    std::string text;
    char buffer[8192];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) text.append(buffer, n);
    // fread gives 0 at the end and on an error alike; after an error the partial text is dropped.
    if (std::ferror(file.get())) return std::nullopt;
    return text;
}
