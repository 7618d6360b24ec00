// Giving back the pages of mapped library files: which mappings qualify, and
// that a given-back mapping still reads the file's bytes afterwards.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "kit/gtk/gtk_code_pages.h"

namespace ldxtest {
namespace {

using kit::gtk::CleanFileMappings;
using kit::gtk::GiveBackFilePages;

std::string Mapping(const std::string& range, const std::string& perms, const std::string& path, int anonymousKb = 0,
                    int privateDirtyKb = 0) {
    std::ostringstream out;
    out << range << ' ' << perms << " 00000000 fd:01 4242                       " << path << "\n"
        << "Size:               1024 kB\nRss:                 512 kB\nPss:                 512 kB\n"
        << "Private_Dirty:     " << privateDirtyKb << " kB\nAnonymous:         " << anonymousKb << " kB\n"
        << "AnonHugePages:         0 kB\nSwap:                  0 kB\nVmFlags: rd ex mr mw me sd\n";
    return out.str();
}

TEST(CodePages, OnlyCleanReadOnlyMappingsOfTheNamedFilesQualify) {
    const std::string lib = "/usr/lib/x86_64-linux-gnu/libwebkit2gtk-4.1.so.0.19.9";
    const std::string smaps =
        Mapping("7f0000000000-7f0000100000", "r--p", lib) +               // constants: given back
        Mapping("7f0000100000-7f0000200000", "r-xp", lib) +               // code: given back
        Mapping("7f0000200000-7f0000210000", "r--p", lib, 64, 64) +       // relocated, then made read-only: kept
        Mapping("7f0000210000-7f0000220000", "rw-p", lib, 16, 16) +       // data: kept
        Mapping("7f0000220000-7f0000230000", "r-xs", lib) +               // shared: kept
        Mapping("7f0000230000-7f0000240000", "r-xp", "/usr/lib/libgtk-3.so.0") +  // not named: kept
        Mapping("7f0000240000-7f0000250000", "r--p", "") +                // anonymous: kept
        Mapping("7f0000250000-7f0000260000", "r-xp", "[vdso]") +          // not a file: kept
        Mapping("7f0000260000-7f0000270000", "r-xp", lib, 4, 4) +        // a page written (a breakpoint): kept
        Mapping("7f0000270000-7f0000280000", "r--p", lib, 0, 8);          // the file's own dirty pages: given back
    std::istringstream in(smaps);
    const auto found = CleanFileMappings(in, {"libwebkit2gtk-", "libjavascriptcoregtk-"});
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].start, 0x7f0000000000u);
    EXPECT_EQ(found[0].end, 0x7f0000100000u);
    EXPECT_EQ(found[1].start, 0x7f0000100000u);
    EXPECT_EQ(found[1].end, 0x7f0000200000u);
    EXPECT_EQ(found[2].start, 0x7f0000270000u);

    std::istringstream none(smaps);
    EXPECT_TRUE(CleanFileMappings(none, {}).empty());
}

// The resident kB of this process's mapping that starts at address.
long ResidentKb(const void* address) {
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        unsigned long long start = 0, end = 0;
        if (std::sscanf(line.c_str(), "%llx-%llx", &start, &end) == 2 && line.find('-') < line.find(' ')) {
            inside = start == reinterpret_cast<std::uintptr_t>(address);
            continue;
        }
        if (inside && line.rfind("Rss:", 0) == 0) return std::strtol(line.c_str() + 4, nullptr, 10);
    }
    return -1;
}

TEST(CodePages, AGivenBackMappingReadsTheFileAgainAndACopiedOneKeepsItsBytes) {
    char path[] = "/tmp/ldx-code-pages-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const size_t size = 64 * 4096;
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 23);
    ASSERT_EQ(write(fd, bytes.data(), size), static_cast<ssize_t>(size));

    auto* clean = static_cast<char*>(mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0));
    auto* copied = static_cast<char*>(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0));
    ASSERT_NE(clean, MAP_FAILED);
    ASSERT_NE(copied, MAP_FAILED);
    volatile char sum = 0;
    for (size_t i = 0; i < size; i += 4096) sum = static_cast<char>(sum + clean[i]);
    copied[0] = '!';  // a copied page, as relocations make, then read-only as RELRO is
    ASSERT_EQ(mprotect(copied, size, PROT_READ), 0);
    ASSERT_GT(ResidentKb(clean), 0);

    EXPECT_GE(GiveBackFilePages({path + std::strlen("/tmp/")}), size);
    EXPECT_EQ(ResidentKb(clean), 0);
    EXPECT_EQ(std::memcmp(clean, bytes.data(), size), 0);  // read back in from the file
    EXPECT_EQ(copied[0], '!');
    EXPECT_EQ(std::memcmp(copied + 1, bytes.data() + 1, size - 1), 0);

    munmap(clean, size);
    munmap(copied, size);
    close(fd);
    unlink(path);
}

}  // namespace
}  // namespace ldxtest
