/*
 * Checks the two halves of queueing pictures for upload: telling a picture from another file, and
 * taking only as many as there is room for. The file cases run on real files in a temporary folder
 * that lives for one test. The queue cases fill a fresh queue and drain it again, so both the
 * count and the order are seen.
 */
#include "publish/upload_queue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

class UploadQueueFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time out of each other's folder,
        // which TearDown deletes whole.
        m_folder = fs::temp_directory_path() / ("ldx-upload-queue-" + std::to_string(::getpid()));
        fs::create_directories(m_folder);
    }
    void TearDown() override { fs::remove_all(m_folder); }
    std::string Write(const std::string& name, const std::string& bytes) {
        const fs::path path = m_folder / name;
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a caller reads it by the returned path.
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    fs::path m_folder;
};

// Decided by the first bytes, never by the name.
TEST_F(UploadQueueFiles, PicturesAreKnownByTheirContent) {
    const struct {
        const char* name;
        // Binary values are built with an explicit length: the first is 8 signature bytes plus the
        // 5 of " rest", 13 in all.
        std::string bytes;
        bool picture;
    } cases[] = {
        {"a.png", std::string("\x89PNG\r\n\x1a\n rest", 13), true},
        {"a.jpg", std::string("\xFF\xD8\xFF\xE0", 4), true},
        {"png-named.txt", std::string("\x89PNG\r\n\x1a\n", 8), true},
        {"notes.png", "just text", false},
        {"short.png", std::string("\x89PNG", 4), false},
        {"half.jpg", std::string("\xFF\xD8", 2), false},
        {"empty.jpg", "", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsPngOrJpegFile(Write(c.name, c.bytes)), c.picture) << c.name;
    EXPECT_FALSE(IsPngOrJpegFile((m_folder / "missing.png").string()));
    EXPECT_FALSE(IsPngOrJpegFile(m_folder.string()));  // a folder
}

TEST(UploadQueue, TakesWhatFitsInOrderAndSaysWhenSomeDidNot) {
    const struct {
        int offered;
        int free;
        std::size_t queued;
        bool leftOut;
    } cases[] = {{3, 5, 3, false}, {3, 3, 3, false}, {3, 2, 2, true}, {2, 0, 0, true}, {1, -1, 0, true}};
    // With 3 offered and 2 free, /p0 and /p1 are queued, /p2 is left out and Add returns true. A
    // negative free count takes nothing, as zero does.
    for (const auto& c : cases) {
        CUploadQueue queue;
        std::vector<QueuedPicture> pictures;
        for (int i = 0; i < c.offered; ++i) pictures.push_back({u"/p" + std::u16string(1, u'0' + i), false});
        EXPECT_EQ(queue.Add(pictures, c.free), c.leftOut) << c.offered << " into " << c.free;
        // Fatal on purpose: the loop below dereferences Next() once for each expected picture.
        ASSERT_EQ(queue.Waiting(), c.queued);
        for (std::size_t i = 0; i < c.queued; ++i)
            EXPECT_EQ(queue.Next()->path, u"/p" + std::u16string(1, static_cast<char16_t>(u'0' + i)));
        EXPECT_FALSE(queue.Next());
    }
}

}  // namespace
