// Pasted pictures' files: written privately beside the drafts (or, with no
// drafts folder, in a private temporary folder that goes at the end), removed
// only where they are the program's own, and what a run left that no draft
// names swept at the next start.

#include "support/temp_folder.h"
#include "drafts/pasted_pictures.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "drafts/listing_draft.h"

namespace fs = std::filesystem;

namespace {

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

fs::perms Mode(const fs::path& path) { return fs::status(path).permissions() & fs::perms::all; }

ListingDraft DraftNaming(std::vector<std::string> paths) {
    ListingDraft draft;
    draft.title = "带截图的草稿";
    int slot = 0;
    for (std::string& path : paths) {
        ++slot;
        draft.pictures.push_back({slot, std::move(path), "http://market/pictures/" + std::to_string(slot) + ".png"});
    }
    return draft;
}

class PastedPicturesTest : public ldxtest::CTempFolderTest {
protected:
};

TEST_F(PastedPicturesTest, EachPasteIsAPrivateFileBesideTheDrafts) {
    CPastedPictures pictures(folder);
    const std::optional<std::string> first = pictures.Write("\x89PNG one", ".png");
    const std::optional<std::string> second = pictures.Write("\x89PNG two", ".png");
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(fs::path(*first).parent_path(), fs::path(PastedPictureFolder(folder)));
    EXPECT_EQ(fs::path(*first).extension(), ".png");
    EXPECT_EQ(ReadBytes(*first), "\x89PNG one");
    EXPECT_EQ(Mode(*first), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(Mode(PastedPictureFolder(folder)), fs::perms::owner_all);
    EXPECT_TRUE(pictures.Holds(*first));

    // Only its own files: a picked picture, an older draft's file in the
    // shared temporary folder and the drafts themselves stay.
    const fs::path picked = root / "shot.png";
    std::ofstream(picked) << "picked";
    const fs::path draft = fs::path(folder) / DraftFileName("seller01");
    std::ofstream(draft) << "{}";
    for (const fs::path& other : {picked, draft, fs::path(PastedPictureFolder(folder)) / ".." / draft.filename()}) {
        EXPECT_FALSE(pictures.Holds(other.string())) << other;
        pictures.Remove(other.string());
        EXPECT_TRUE(fs::exists(other)) << other;
    }
    pictures.Remove(*first);
    EXPECT_FALSE(fs::exists(*first));
    EXPECT_TRUE(fs::exists(*second));
    // The drafts folder's pictures outlive the program: drafts name them.
    pictures.Close();
    EXPECT_TRUE(fs::exists(*second));
}

TEST_F(PastedPicturesTest, WithoutADraftsFolderTheyGoWithAPrivateTemporaryFolder) {
    const char* saved = std::getenv("TMPDIR");
    const std::string savedValue = saved ? saved : "";
    ::setenv("TMPDIR", root.c_str(), 1);
    std::string path;
    {
        CPastedPictures pictures(std::nullopt);
        EXPECT_TRUE(fs::is_empty(root)) << "nothing is made before the first paste";
        path = pictures.Write("\x89PNG", ".png").value_or("");
        ASSERT_FALSE(path.empty());
        const fs::path own = fs::path(path).parent_path();
        EXPECT_EQ(own.parent_path(), root);
        EXPECT_EQ(Mode(own), fs::perms::owner_all);
        EXPECT_TRUE(pictures.Holds(path));
        pictures.Close();
        EXPECT_FALSE(fs::exists(own));
        EXPECT_TRUE(pictures.Write("\x89PNG", ".png")) << "a paste after Close has a folder again";
    }
    saved ? ::setenv("TMPDIR", savedValue.c_str(), 1) : ::unsetenv("TMPDIR");
    EXPECT_TRUE(fs::is_empty(root)) << "the end removes the folder";
}

// The start-up sweep reads every seller's draft: what any of them names
// stays, the rest of the pictures' folder goes, and nothing outside it.
TEST_F(PastedPicturesTest, TheSweepRemovesWhatNoSellersDraftNames) {
    CPastedPictures pictures(folder);
    const std::string mine = *pictures.Write("1", ".png");
    const std::string theirs = *pictures.Write("2", ".png");
    const std::string nobodys = *pictures.Write("3", ".png");
    const std::string inForeignFile = *pictures.Write("4", ".png");
    const fs::path sharedTmp = root / "ldx-paste-old.png";  // an older draft's paste
    std::ofstream(sharedTmp) << "old";
    const std::string longName(200, 'x');  // kept under an MD5 name
    ASSERT_TRUE(WriteDraftFile(folder, "seller01", DraftNaming({mine, sharedTmp.string()})));
    ASSERT_TRUE(WriteDraftFile(folder, longName, DraftNaming({theirs})));
    // A file that is no draft names nothing.
    std::ofstream(fs::path(folder) / DraftFileName("seller03")) << "{\"user\":\"seller03\",\"pictures\":[\"" << inForeignFile << "\"]}";

    EXPECT_EQ(SweepPastedPictures(folder), 2);
    EXPECT_TRUE(fs::exists(mine));
    EXPECT_TRUE(fs::exists(theirs));
    EXPECT_FALSE(fs::exists(nobodys));
    EXPECT_FALSE(fs::exists(inForeignFile));
    EXPECT_TRUE(fs::exists(sharedTmp));
    EXPECT_TRUE(ReadDraftFile(folder, "seller01"));
    EXPECT_TRUE(ReadDraftFile(folder, longName));

    // A draft file that cannot be read may name anything: nothing goes.
    const std::string unknown = *pictures.Write("5", ".png");
    fs::create_directory(fs::path(folder) / DraftFileName("seller04"));
    EXPECT_EQ(SweepPastedPictures(folder), 0);
    EXPECT_TRUE(fs::exists(unknown));
    // No folder yet: nothing to do.
    EXPECT_EQ(SweepPastedPictures((root / "elsewhere").string()), 0);
}

// A run ended by SIGKILL leaves its pasted files; the next start's sweep
// removes those no draft names.
TEST_F(PastedPicturesTest, AKilledRunsFilesGoAtTheNextStartUnlessADraftNamesThem) {
    const fs::path named = root / "named";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CPastedPictures pictures(folder);
        const std::optional<std::string> kept = pictures.Write("kept", ".png");
        const std::optional<std::string> lost = pictures.Write("lost", ".png");
        if (!kept || !lost || !WriteDraftFile(folder, "seller01", DraftNaming({*kept}))) ::_exit(1);
        std::ofstream(named) << *kept;
        ::raise(SIGKILL);
        ::_exit(2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    const std::string kept = ReadBytes(named);
    std::size_t left = 0;
    for (const auto& entry : fs::directory_iterator(PastedPictureFolder(folder))) left += entry.is_regular_file();
    ASSERT_EQ(left, 2u);

    EXPECT_EQ(SweepPastedPictures(folder), 1);
    std::vector<fs::path> after;
    for (const auto& entry : fs::directory_iterator(PastedPictureFolder(folder))) after.push_back(entry.path());
    EXPECT_EQ(after, std::vector<fs::path>{kept});
    EXPECT_EQ(ReadBytes(kept), "kept");
}

}  // namespace
