/*
 * Writes four bytes through CTemporaryFile into a folder of the test's own and follows the file
 * until its last shared holder lets go, when it must be gone from disk.
 */
#include "drafts/temporary_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

class TemporaryFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process number keeps test programs that run side by side out of each other's folder.
        m_folder = fs::temp_directory_path() / ("ldx-temporary-file-" + std::to_string(::getpid()));
        fs::create_directories(m_folder);
    }
    void TearDown() override { fs::remove_all(m_folder); }
    fs::path m_folder;
};

TEST_F(TemporaryFileTest, APastedPicturesFileIsGoneWithItsLastHolder) {
    // TMPDIR points at the folder only during the write, so the rest of the process keeps the
    // usual place.
    setenv("TMPDIR", m_folder.c_str(), 1);
    std::shared_ptr<CTemporaryFile> file = CTemporaryFile::Write("\x89PNG", ".png");
    unsetenv("TMPDIR");
    ASSERT_TRUE(file);
    const std::string path = file->Path();
    EXPECT_EQ(fs::path(path).parent_path(), m_folder);
    EXPECT_EQ(fs::path(path).extension(), ".png");
    EXPECT_EQ(fs::file_size(path), 4u);
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    std::shared_ptr<CTemporaryFile> slot = file;  // the slot that shows it
    file.reset();
    EXPECT_TRUE(fs::exists(path));
    slot.reset();
    EXPECT_FALSE(fs::exists(path));
}

}  // namespace
