#pragma once
// Giving back the pages of a library the process has stopped running. Code
// and constant data that the browser engine touched while a page was shown
// stay mapped in this process after the engine has gone, counted in its
// memory until the kernel happens to need them. They are clean copies of the
// library's file, so they can be dropped from the process's page tables at
// once: the file stays in the page cache, and touching the code again (the
// next page shown) maps it back in from there.

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace kit::gtk {

struct CMappedRange {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
};

// The mappings of /proc/PID/smaps text that can be given back: private,
// not writable, of a file whose name holds one of names, and holding no page
// of their own (a copy-on-write page, as relocated data has, is not in the
// file and would be lost).
std::vector<CMappedRange> CleanFileMappings(std::istream& smaps, const std::vector<std::string>& names);

// Drops this process's pages of those mappings; returns how many bytes of
// mappings it went over.
std::size_t GiveBackFilePages(const std::vector<std::string>& names);

}  // namespace kit::gtk
