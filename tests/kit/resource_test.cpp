// The ZIP reader behind the skin package, on archives written here byte by
// byte, so each case can break exactly one thing.
#include "kit/resource.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Builds small ZIP archives in memory and checks what kit::CZipPackage opens, reads and refuses.
// Archive writes the headers with Put16 and Put32, low byte first as the format wants, and fills
// them from RawDeflate and Crc. The tests then either give a FixtureEntry false values or
// overwrite single bytes of a finished archive. Those overwrites count back from the end, so they
// hold only for an archive without a comment whose last entry is named "a.xml".
void Put16(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
// The low half goes first, so 0x04034b50 comes out as the bytes 50 4B 03 04, the "PK" that starts
// a local header.
void Put32(std::string& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Negative window bits make zlib write bare deflate data without its own header and trailer, which
// is how a ZIP entry holds it. The buffer has deflateBound's size, so a single call with Z_FINISH
// can reach the end of the stream; it is then cut to the bytes really written.
std::string RawDeflate(const std::string& data) {
    z_stream s{};
    EXPECT_EQ(deflateInit2(&s, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&s, data.size()), '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    s.avail_in = static_cast<uInt>(data.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

std::uint32_t Crc(const std::string& data) {
    return static_cast<std::uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// Tests fill this by position, so the order of the fields matters. The two overrides are 64 bits
// wide to keep -1, "use the true value", apart from every 32-bit value a test may want to write.
struct FixtureEntry {
    std::string name;
    std::string content;
    std::uint16_t method = 8;  // 0 stored, 8 deflated, anything else as given
    std::uint16_t flags = 0;
    // What the central directory says, when it should lie.
    std::int64_t crc = -1;
    std::int64_t size = -1;
};

// A one-disk archive: local headers and data, the central directory, the end
// record and a comment.
std::string Archive(const std::vector<FixtureEntry>& entries, const std::string& comment = "") {
    std::string out, directory;
    for (const FixtureEntry& e : entries) {
        // Any method but 8 leaves the content as it is, so an entry with method 12 holds plain
        // bytes under a number that is not theirs.
        const std::string packed = e.method == 8 ? RawDeflate(e.content) : e.content;
        // An override goes into the local and the central header alike: the two agree with each
        // other and differ only from the data.
        const std::uint32_t crc = e.crc >= 0 ? static_cast<std::uint32_t>(e.crc) : Crc(e.content);
        const std::uint32_t size =
            e.size >= 0 ? static_cast<std::uint32_t>(e.size) : static_cast<std::uint32_t>(e.content.size());
        // Taken before the header is appended, so it is where this entry's local header starts.
        const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
        Put32(out, 0x04034b50);
        Put16(out, 20);
        Put16(out, e.flags);
        Put16(out, e.method);
        Put32(out, 0);  // time and date
        Put32(out, crc);
        Put32(out, static_cast<std::uint32_t>(packed.size()));
        Put32(out, size);
        Put16(out, static_cast<std::uint32_t>(e.name.size()));
        Put16(out, 3);  // an extra field the reader must step over
        out += e.name + "xyz" + packed;

        Put32(directory, 0x02014b50);
        Put16(directory, 20);
        Put16(directory, 20);
        Put16(directory, e.flags);
        Put16(directory, e.method);
        Put32(directory, 0);
        Put32(directory, crc);
        Put32(directory, static_cast<std::uint32_t>(packed.size()));
        Put32(directory, size);
        Put16(directory, static_cast<std::uint32_t>(e.name.size()));
        // No extra field here, while the local header has three bytes of it. A reader that found
        // the data by this length would start three bytes early.
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put32(directory, 0);
        Put32(directory, offset);
        directory += e.name;
    }
    // Noted before the directory is appended, because the end record must say where it starts.
    const std::uint32_t directoryAt = static_cast<std::uint32_t>(out.size());
    out += directory;
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<std::uint32_t>(entries.size()));
    Put16(out, static_cast<std::uint32_t>(entries.size()));
    Put32(out, static_cast<std::uint32_t>(directory.size()));
    Put32(out, directoryAt);
    Put16(out, static_cast<std::uint32_t>(comment.size()));
    return out + comment;
}

const std::string kText = "<Window size=\"300,200\">" + std::string(2000, 'x') + "</Window>";

TEST(ZipPackage, ReadsStoredAndDeflatedEntriesByTheirExactName) {
    std::string binary;
    // Every byte value, zero included, so an entry treated as a zero-terminated string would come
    // back short.
    for (int i = 0; i < 256; ++i) binary += static_cast<char>(i);
    // The signature inside the comment is the first one met when searching backwards from the end,
    // and the reader must not stop at it.
    const std::string archive =
        Archive({{"a.xml", kText, 8}, {"b.png", binary, 0}, {"empty", "", 8}, {"dir/c.xml", "inner", 8}},
                "a comment PK\x05\x06 that looks like an end record");
    for (bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place" : "copied");
        kit::CZipPackage package;
        ASSERT_TRUE(inPlace ? package.OpenInPlace(archive) : package.Open(archive));
        EXPECT_TRUE(package.IsOpen());
        EXPECT_EQ(package.Read("a.xml"), kText);
        EXPECT_EQ(package.Read("b.png"), binary);
        // An empty entry is a value holding an empty string, unlike the absent names below, which
        // give no value.
        EXPECT_EQ(package.Read("empty"), std::string());
        EXPECT_EQ(package.Read("dir/c.xml"), std::string("inner"));
        for (const char* absent : {"A.xml", "c.xml", "a.xm", "/a.xml", ""})
            EXPECT_FALSE(package.Read(absent)) << absent;
    }
}

TEST(ZipPackage, CopiedArchiveOutlivesItsSource) {
    kit::CZipPackage package;
    {
        std::string archive = Archive({{"a.xml", kText, 8}});
        ASSERT_TRUE(package.Open(archive));
        // The source is overwritten before it goes out of scope, so a package still pointing into
        // it would read zeros.
        archive.assign(archive.size(), '\0');
    }
    EXPECT_EQ(package.Read("a.xml"), kText);
}

TEST(ZipPackage, RefusesWhatIsNotAReadableArchive) {
    const std::string good = Archive({{"a.xml", kText, 8}});
    std::string noEnd = good;
    // Without a comment the end record is exactly the last 22 bytes, so its fields lie at fixed
    // distances from the end.
    noEnd[good.size() - 22] = 'X';  // the end record's signature
    std::string badDirectory = good;
    // Before the end record come the 5 bytes of "a.xml" and the 46 of the central header.
    badDirectory[good.size() - 22 - 5 - 46] = 'X';  // the central header's signature
    std::string manyEntries = good;
    // The count on this disk is at 8 and the total at 10; both change, so that they still agree.
    manyEntries[good.size() - 22 + 8] = 2;  // two entries announced, one there
    manyEntries[good.size() - 22 + 10] = 2;
    std::string multiDisk = good;
    multiDisk[good.size() - 22 + 4] = 1;
    // In the last case 30 bytes are cut from the front, so the directory's recorded place now
    // reaches 30 bytes into or past the end record.
    const struct {
        const char* what;
        std::string archive;
    } cases[] = {
        {"empty", ""},
        {"text", "not a zip"},
        {"no end record", noEnd},
        {"truncated", good.substr(0, good.size() - 1)},
        {"directory signature", badDirectory},
        {"fewer entries than announced", manyEntries},
        {"spans disks", multiDisk},
        {"directory past its end", good.substr(30)},
    };
    for (const auto& c : cases) {
        kit::CZipPackage package;
        EXPECT_FALSE(package.Open(c.archive)) << c.what;
        EXPECT_FALSE(package.IsOpen()) << c.what;
    }
}

TEST(ZipPackage, AnEntryThatDoesNotCheckOutIsNotRead) {
    const struct {
        const char* what;
        FixtureEntry entry;
    } cases[] = {
        {"checksum", {"e", kText, 8, 0, Crc(kText) ^ 1}},
        {"stored checksum", {"e", kText, 0, 0, Crc(kText) ^ 1}},
        {"longer than announced", {"e", kText, 8, 0, -1, static_cast<std::int64_t>(kText.size()) - 1}},
        {"shorter than announced", {"e", kText, 8, 0, -1, static_cast<std::int64_t>(kText.size()) + 1}},
        {"stored size differs", {"e", kText, 0, 0, -1, static_cast<std::int64_t>(kText.size()) + 1}},
        {"announced far beyond what deflate gives", {"e", "x", 8, 0, -1, 0x7FFFFFFF}},
        {"encrypted", {"e", kText, 8, 1}},
        {"unknown method", {"e", kText, 12}},
    };
    for (const auto& c : cases) {
        kit::CZipPackage package;
        // Open must accept the archive, as the fault shows only when the entry is read, and the
        // entry after it must stay readable.
        ASSERT_TRUE(package.Open(Archive({c.entry, {"good", "fine", 8}}))) << c.what;
        EXPECT_FALSE(package.Read("e")) << c.what;
        EXPECT_EQ(package.Read("good"), std::string("fine")) << c.what;
    }
}

TEST(ZipPackage, DataCutShortIsNotRead) {
    // The local header of the only entry points past the data that is there.
    std::string archive = Archive({{"a.xml", kText, 8}});
    const std::size_t directoryAt = archive.size() - 22 - 5 - 46;
    // The only entry starts at 0, so changing the low byte of the field at 42 moves its recorded
    // start to 240. The directory itself stays whole, which is why Open still succeeds.
    archive[directoryAt + 42] = static_cast<char>(0xF0);  // local header offset
    kit::CZipPackage package;
    ASSERT_TRUE(package.Open(archive));
    EXPECT_FALSE(package.Read("a.xml"));
}

}  // namespace
