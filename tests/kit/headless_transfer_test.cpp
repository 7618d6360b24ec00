// The headless clipboard's pictures: it takes a PNG file's bytes, and says
// why it takes nothing else.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "kit/headless/headless_transfer.h"

namespace ldxtest {
namespace {

// Writes one file that starts with the PNG signature and one of plain text, leaves a third path
// without a file, then hands all three to PutImage and compares both the result and the reason.
TEST(HeadlessTransfer, TheClipboardTakesPngFilesOnly) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "ldx-headless-transfer";
    std::filesystem::create_directories(folder);
    const auto write = [&](const char* name, const std::string& bytes) {
        const std::string path = (folder / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    };
    const std::string png = write("shot.png", std::string("\x89PNG\r\n\x1a\n", 8) + "rest of the picture");
    // Text under a .png name, so the refusal has to come from the bytes and not from the
    // extension.
    const std::string text = write("notes.png", "not a picture");
    const std::string missing = (folder / "missing.png").string();
    const struct {
        std::string path;
        bool taken;
        std::string why;
    } cases[] = {
        {png, true, ""},
        {text, false, text + " is not a PNG picture (the headless clipboard takes PNG only)"},
        {missing, false, "cannot read " + missing},
    };
    const auto transfer = kit::CreateHeadlessTransfer();
    for (const auto& c : cases) {
        // Fresh for each case, so a reason left by the case before cannot stand in for this one's.
        std::string why;
        EXPECT_EQ(transfer->PutImage(c.path, &why), c.taken) << c.path;
        EXPECT_EQ(why, c.why) << c.path;
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace ldxtest
