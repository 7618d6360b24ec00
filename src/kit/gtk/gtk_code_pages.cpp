/*
 * Parses smaps text, picks out the file mappings that hold no pages of their own, and drops them
 * from this process with madvise. The parser keeps one mapping open at a time: a header line
 * settles the mapping before it and opens the next, and the field lines that follow can disqualify
 * the open one. The parsing step reads from a plain stream; the dropping step feeds it
 * /proc/self/smaps, because madvise takes addresses of the calling process.
 */
#include "kit/gtk/gtk_code_pages.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace kit::gtk {

namespace {

struct CMapping {
    CMappedRange range;
    bool readOnlyPrivate = false;
    bool named = false;
    bool ownPages = false;  // copied (anonymous) or swapped-out pages
};

// A field line such as "Anonymous: 0 kB" fails here: %llx reads the A as a hex digit, then n does
// not match the dash, so one item is read, not three.
bool IsHeader(const std::string& line, CMapping& out, const std::vector<std::string>& names) {
    unsigned long long start = 0, end = 0;
    char perms[8] = {};
    int pathAt = 0;
    // "start-end perms offset dev inode   path"
    if (std::sscanf(line.c_str(), "%llx-%llx %7s %*s %*s %*s %n", &start, &end, perms, &pathAt) < 3) return false;
    out = CMapping{};
    out.range = {static_cast<std::uintptr_t>(start), static_cast<std::uintptr_t>(end)};
    const std::string p(perms);
    // Passes r-xp and r--p, but not rw-p or r--s.
    out.readOnlyPrivate = p.size() == 4 && p[1] == '-' && p[3] == 'p';
    const std::string path = pathAt > 0 && static_cast<size_t>(pathAt) <= line.size() ? line.substr(pathAt) : "";
    if (!path.empty() && path[0] == '/')
        for (const std::string& name : names)
            if (!name.empty() && path.find(name) != std::string::npos) out.named = true;
    return true;
}

}  // namespace

std::vector<CMappedRange> CleanFileMappings(std::istream& smaps, const std::vector<std::string>& names) {
    std::vector<CMappedRange> found;
    CMapping current;
    bool open = false;
    auto close = [&] {
        if (open && current.readOnlyPrivate && current.named && !current.ownPages) found.push_back(current.range);
        open = false;
    };
    std::string line;
    while (std::getline(smaps, line)) {
        CMapping next;
        if (IsHeader(line, next, names)) {
            close();
            current = next;
            open = true;
            continue;
        }
        if (!open) continue;
        // A field of the mapping: "Name:   N kB".
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string key = line.substr(0, colon);
        // A page cache page may be dirty (a file just written) and still be the
        // file's; a copied page is counted as anonymous.
        if (key == "Anonymous" || key == "Swap") {
            if (std::strtoull(line.c_str() + colon + 1, nullptr, 10) != 0) current.ownPages = true;
        }
    }
    // No header follows the last mapping, so it is settled here.
    close();
    return found;
}

std::size_t GiveBackFilePages(const std::vector<std::string>& names) {
    std::ifstream smaps("/proc/self/smaps");
    if (!smaps) return 0;
    std::size_t bytes = 0;
    for (const CMappedRange& range : CleanFileMappings(smaps, names)) {
        if (madvise(reinterpret_cast<void*>(range.start), range.end - range.start, MADV_DONTNEED) == 0)
            bytes += range.end - range.start;
    }
    return bytes;
}

}  // namespace kit::gtk
