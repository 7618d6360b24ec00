// Drafts on disk: the file's round trip, its name per user, the atomic
// replacement (no leftover temporary file is ever taken for a draft, a torn
// file is no draft) and the keeper that writes as the seller types.

#include "support/temp_folder.h"
#include "drafts/listing_draft.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <thread>

#include "drafts/draft_keeper.h"

namespace fs = std::filesystem;

namespace {

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A draft with something in every field, and texts that JSON must escape.
ListingDraft FullDraft() {
    ListingDraft draft;
    draft.account = "gameuser1";
    draft.title = "国服\"小乔\" 全英雄\\典藏";
    draft.labels = {"全英雄", "", "v8", "王者"};
    draft.appointment = false;
    draft.ranking = false;
    draft.numbers = {"3", "12.5", "100", "", "6", "abc", "30", "200", "2", "48"};
    draft.startIndex = 8;
    draft.endIndex = 2;
    draft.payIndex = 1;
    draft.systemType = 2;
    draft.areaIndex = 3;
    draft.description = "第一行\r\n第二行\t\"引号\" \\ 😀";
    draft.pictures = {{1, "/home/seller/截图/shot 1.png", "http://market/pictures/a.png"},
                      {3, "/tmp/shot3.jpg", "http://market/pictures/b.jpg"}};
    return draft;
}

class ListingDraftTest : public ldxtest::CTempFolderTest {
protected:
    fs::path DraftPath(const std::string& user) const { return fs::path(folder) / DraftFileName(user); }
    std::set<std::string> FolderEntries() const {
        std::set<std::string> names;
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(folder, ignored))
            names.insert(entry.path().filename());
        return names;
    }
    // Polls for what a keeper's own thread does; the limit only ends a broken run.
    static bool Eventually(const std::function<bool()>& condition) {
        for (int i = 0; i < 1000; ++i) {
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return condition();
    }

};

TEST_F(ListingDraftTest, RoundTripKeepsEveryFieldInAPrivateFile) {
    const ListingDraft draft = FullDraft();
    ASSERT_TRUE(WriteDraftFile(folder, "seller01", draft));
    const std::optional<ListingDraft> back = ReadDraftFile(folder, "seller01");
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, draft);
    EXPECT_EQ(back->pictures.size(), 2u);
    EXPECT_EQ(back->description, draft.description);

    struct stat info {};
    ASSERT_EQ(::stat(DraftPath("seller01").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // Nothing but the draft is left in the folder.
    EXPECT_EQ(FolderEntries(), std::set<std::string>{"draft-seller01.json"});

    // Rewritten in place, still private.
    ListingDraft changed = draft;
    changed.title = "改过的标题";
    changed.pictures.pop_back();
    ASSERT_TRUE(WriteDraftFile(folder, "seller01", changed));
    EXPECT_EQ(ReadDraftFile(folder, "seller01"), changed);
    EXPECT_EQ(FolderEntries().size(), 1u);
}

// The mark of a sent listing travels with the draft; a file written before
// there was a mark reads as the same draft without one.
TEST_F(ListingDraftTest, TheSentMarkRoundTripsAndOlderFilesHaveNone) {
    ListingDraft sent = FullDraft();
    sent.sentAt = 1797405000;
    ASSERT_TRUE(WriteDraftFile(folder, "seller01", sent));
    EXPECT_EQ(ReadDraftFile(folder, "seller01"), sent);
    EXPECT_NE(ReadBytes(DraftPath("seller01")).find("\"sent_at\":\t1797405000"), std::string::npos)
        << ReadBytes(DraftPath("seller01"));

    // As the program wrote drafts before: no "sent_at" at all.
    std::string older = DraftToJson(FullDraft(), "seller01");
    ASSERT_EQ(older.find("sent_at"), std::string::npos);
    WriteBytes(DraftPath("seller01"), older);
    const std::optional<ListingDraft> back = ReadDraftFile(folder, "seller01");
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->sentAt);
    EXPECT_EQ(*back, FullDraft());
}

TEST_F(ListingDraftTest, FileNamesStayInTheFolderAndNeverMeet) {
    const struct {
        const char* user;
        const char* name;
    } cases[] = {
        {"seller01", "draft-seller01.json"},
        {"Seller01", "draft-Seller01.json"},
        {"a_b-c", "draft-a_b-c.json"},
        {"../../etc/passwd", "draft-%2E%2E%2F%2E%2E%2Fetc%2Fpasswd.json"},
        {"a b", "draft-a%20b.json"},
        {"a%20b", "draft-a%2520b.json"},
        {"王者", "draft-%E7%8E%8B%E8%80%85.json"},
        {".", "draft-%2E.json"},
        {"x\ny", "draft-x%0Ay.json"},
    };
    std::set<std::string> names;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        EXPECT_EQ(DraftFileName(c.user), c.name);
        names.insert(DraftFileName(c.user));
    }
    EXPECT_EQ(names.size(), std::size(cases));

    // A name too long for a file name goes by its digest, still of its own.
    const std::string longName(300, 'a');
    const std::string longFile = DraftFileName(longName);
    EXPECT_LT(longFile.size(), 100u);
    EXPECT_EQ(longFile.rfind("draft-~", 0), 0u);
    EXPECT_NE(longFile, DraftFileName(longName + "b"));

    // Written under a hostile name, the draft lands inside the folder.
    ASSERT_TRUE(WriteDraftFile(folder, "../../escape", FullDraft()));
    EXPECT_FALSE(fs::exists(root / "escape"));
    EXPECT_EQ(FolderEntries(), std::set<std::string>{"draft-%2E%2E%2F%2E%2E%2Fescape.json"});
    EXPECT_TRUE(ReadDraftFile(folder, "../../escape"));
}

TEST_F(ListingDraftTest, EachUserReadsOnlyTheirOwnDraft) {
    ListingDraft first = FullDraft();
    ListingDraft second = FullDraft();
    second.title = "第二位卖家";
    second.pictures.clear();
    ASSERT_TRUE(WriteDraftFile(folder, "seller01", first));
    ASSERT_TRUE(WriteDraftFile(folder, "seller02", second));
    EXPECT_EQ(ReadDraftFile(folder, "seller01"), first);
    EXPECT_EQ(ReadDraftFile(folder, "seller02"), second);
    EXPECT_FALSE(ReadDraftFile(folder, "seller03"));

    // Another user's draft under this user's name is not theirs.
    fs::copy_file(DraftPath("seller02"), DraftPath("seller01"), fs::copy_options::overwrite_existing);
    EXPECT_FALSE(ReadDraftFile(folder, "seller01"));

    ASSERT_TRUE(RemoveDraftFile(folder, "seller02"));
    EXPECT_FALSE(ReadDraftFile(folder, "seller02"));
    EXPECT_TRUE(RemoveDraftFile(folder, "seller02")) << "nothing to remove is no failure";
}

TEST_F(ListingDraftTest, LeftoverTemporaryFileIsNeverTheDraft) {
    ASSERT_TRUE(WriteDraftFile(folder, "seller01", FullDraft()));
    const std::string whole = ReadBytes(DraftPath("seller01"));
    // A write that died before its rename leaves its temporary file behind.
    ListingDraft newer = FullDraft();
    newer.title = "没写完的";
    WriteBytes(fs::path(folder) / ".draft-seller01.json.Ab12Cd", DraftToJson(newer, "seller01"));
    EXPECT_EQ(ReadDraftFile(folder, "seller01"), FullDraft());

    // With no draft at all, the leftover is still not one.
    ASSERT_TRUE(RemoveDraftFile(folder, "seller01"));
    EXPECT_FALSE(ReadDraftFile(folder, "seller01"));
    // The next write replaces nothing of it and leaves no file of its own.
    ASSERT_TRUE(WriteDraftFile(folder, "seller01", FullDraft()));
    EXPECT_EQ(FolderEntries(), (std::set<std::string>{".draft-seller01.json.Ab12Cd", "draft-seller01.json"}));
    EXPECT_EQ(ReadBytes(DraftPath("seller01")), whole);
}

TEST_F(ListingDraftTest, TornOrForeignFilesAreNoDraft) {
    const std::string whole = DraftToJson(FullDraft(), "seller01");
    ASSERT_TRUE(DraftFromJson(whole, "seller01"));
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"cut in half", whole.substr(0, whole.size() / 2)},
        {"cut before the last brace", whole.substr(0, whole.rfind('}'))},
        {"NUL bytes of a lost block", std::string(whole.size(), '\0')},
        {"two drafts run together", whole + whole},
        {"not an object", "[1,2,3]"},
        {"no version", R"({"user":"seller01","title":"x"})"},
        {"another version", R"({"version":2,"user":"seller01","title":"x"})"},
        {"no user", R"({"version":1,"title":"x"})"},
        {"title not a string", R"({"version":1,"user":"seller01","title":5})"},
        {"labels not strings", R"({"version":1,"user":"seller01","labels":[1]})"},
        {"five labels", R"({"version":1,"user":"seller01","labels":["a","b","c","d","e"]})"},
        {"index out of range", R"({"version":1,"user":"seller01","pay":-1})"},
        {"unknown system", R"({"version":1,"user":"seller01","system":3})"},
        {"slot 6", R"({"version":1,"user":"seller01","pictures":[{"slot":6,"path":"p","address":"a"}]})"},
        {"slot twice", R"({"version":1,"user":"seller01","pictures":[{"slot":1,"path":"p","address":"a"},)"
                       R"({"slot":1,"path":"q","address":"b"}]})"},
        {"picture without address", R"({"version":1,"user":"seller01","pictures":[{"slot":1,"path":"p"}]})"},
        {"sent at a text", R"({"version":1,"user":"seller01","sent_at":"2026-12-16"})"},
        {"sent before 1970", R"({"version":1,"user":"seller01","sent_at":-1})"},
        {"sent at a fraction", R"({"version":1,"user":"seller01","sent_at":1.5})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(DraftFromJson(c.text, "seller01"));
        // And from disk, where a power cut leaves it.
        WriteBytes(DraftPath("seller01"), c.text);
        EXPECT_FALSE(ReadDraftFile(folder, "seller01"));
    }
    // Missing members take the form's defaults.
    const std::optional<ListingDraft> sparse =
        DraftFromJson(R"({"version":1,"user":"seller01","title":"x"})", "seller01");
    ASSERT_TRUE(sparse);
    ListingDraft expected;
    expected.title = "x";
    EXPECT_EQ(*sparse, expected);
}

TEST_F(ListingDraftTest, ALinkInPlaceOfTheDraftIsNotFollowed) {
    ASSERT_TRUE(WriteDraftFile(folder, "seller02", FullDraft()));
    const std::string other = (root / "elsewhere.json").string();
    WriteBytes(other, DraftToJson(FullDraft(), "seller01"));
    fs::create_symlink(other, DraftPath("seller01"));
    EXPECT_FALSE(ReadDraftFile(folder, "seller01"));
    // Writing replaces the link itself; the file it pointed at is untouched.
    const std::string before = ReadBytes(other);
    ListingDraft mine = FullDraft();
    mine.title = "我的";
    ASSERT_TRUE(WriteDraftFile(folder, "seller01", mine));
    EXPECT_EQ(ReadBytes(other), before);
    EXPECT_FALSE(fs::is_symlink(DraftPath("seller01")));
    EXPECT_EQ(ReadDraftFile(folder, "seller01"), mine);
}

TEST_F(ListingDraftTest, OnlyATypedListingMakesADraft) {
    EXPECT_FALSE(ListingDraft().HoldsListing());
    ListingDraft rulesOnly;
    rulesOnly.numbers[ListingDraft::kMoney] = "20";
    rulesOnly.areaIndex = 2;
    rulesOnly.payIndex = 1;
    EXPECT_FALSE(rulesOnly.HoldsListing());
    const std::function<void(ListingDraft&)> typed[] = {
        [](ListingDraft& d) { d.account = "u"; },
        [](ListingDraft& d) { d.title = "t"; },
        [](ListingDraft& d) { d.labels[3] = "l"; },
        [](ListingDraft& d) { d.description = " "; },
        [](ListingDraft& d) {
            d.pictures.push_back({2, "p", "a"});
        },
    };
    for (const auto& type : typed) {
        ListingDraft draft;
        type(draft);
        EXPECT_TRUE(draft.HoldsListing());
    }
}

TEST_F(ListingDraftTest, KeeperWritesTheLatestDraftOnItsOwn) {
    CDraftKeeper keeper(folder, "seller01", std::chrono::milliseconds(20));
    ListingDraft draft = FullDraft();
    for (const char* title : {"一", "一二", "一二三"}) {
        draft.title = title;
        keeper.Keep(draft);
    }
    // No flush: the keeper's thread writes once the typing has paused.
    ASSERT_TRUE(Eventually([&] { return ReadDraftFile(folder, "seller01") == draft; }));
    // A form emptied of its listing takes the draft away.
    keeper.Keep(ListingDraft());
    EXPECT_TRUE(Eventually([&] { return !fs::exists(DraftPath("seller01")); }));
}

TEST_F(ListingDraftTest, FlushAndTheKeepersEndWriteWhatWaits) {
    ListingDraft draft = FullDraft();
    {
        // A delay no test waits for: only Flush can have written.
        CDraftKeeper keeper(folder, "seller01", std::chrono::hours(1));
        keeper.Keep(draft);
        EXPECT_FALSE(fs::exists(DraftPath("seller01")));
        keeper.Flush();
        EXPECT_EQ(ReadDraftFile(folder, "seller01"), draft);

        draft.title = "退出前最后一笔";
        keeper.Keep(draft);
    }
    EXPECT_EQ(ReadDraftFile(folder, "seller01"), draft);
}

TEST_F(ListingDraftTest, DiscardRemovesTheFileAndWhatWaits) {
    CDraftKeeper keeper(folder, "seller01", std::chrono::hours(1));
    keeper.Keep(FullDraft());
    keeper.Flush();
    ASSERT_TRUE(fs::exists(DraftPath("seller01")));
    ListingDraft later = FullDraft();
    later.title = "还没写";
    keeper.Keep(later);
    keeper.Discard();
    EXPECT_FALSE(fs::exists(DraftPath("seller01")));
    keeper.Flush();
    EXPECT_FALSE(fs::exists(DraftPath("seller01"))) << "what waited before the discard is gone";
    // The same draft as before the discard is a new one afterwards.
    keeper.Keep(FullDraft());
    keeper.Flush();
    EXPECT_EQ(ReadDraftFile(folder, "seller01"), FullDraft());
}

// Marked as sent, the draft is on the disk with the mark when MarkSent
// returns, and every later write keeps it; a refusal takes it away, a
// publish takes the whole draft.
TEST_F(ListingDraftTest, KeeperMarksTheDraftAsSentAtOnceUntilClearedOrDiscarded) {
    // A delay no test waits for: only MarkSent, Flush and ClearSent write.
    CDraftKeeper keeper(folder, "seller01", std::chrono::hours(1));
    EXPECT_FALSE(keeper.MarkSent(100)) << "no draft yet";
    EXPECT_FALSE(fs::exists(DraftPath("seller01")));

    ListingDraft draft = FullDraft();
    keeper.Keep(draft);
    ASSERT_TRUE(keeper.MarkSent(1797405000));
    std::optional<ListingDraft> kept = ReadDraftFile(folder, "seller01");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->sentAt, 1797405000);
    kept->sentAt.reset();
    EXPECT_EQ(*kept, draft);
    // What waited was the same draft: the flush writes nothing without the mark.
    keeper.Flush();
    EXPECT_EQ(ReadDraftFile(folder, "seller01")->sentAt, 1797405000);

    // Typed on while the request is out: written with the mark.
    draft.title = "发出后又改";
    keeper.Keep(draft);
    keeper.Flush();
    kept = ReadDraftFile(folder, "seller01");
    EXPECT_EQ(kept->title, "发出后又改");
    EXPECT_EQ(kept->sentAt, 1797405000);

    // Refused: the draft is written again without the mark, in the keeper's time.
    keeper.ClearSent();
    EXPECT_TRUE(Eventually([&] { return ReadDraftFile(folder, "seller01") == draft; }));

    // Sent again, then published: the draft and its mark are gone.
    ASSERT_TRUE(keeper.MarkSent(1797405600));
    keeper.Discard();
    EXPECT_FALSE(fs::exists(DraftPath("seller01")));
    keeper.Keep(FullDraft());
    keeper.Flush();
    EXPECT_EQ(ReadDraftFile(folder, "seller01"), FullDraft()) << "a new listing starts unmarked";
}

// A draft restored with its mark hands the mark to the new keeper: every
// write carries it, edited or not, until a refusal or a publish settles it.
TEST_F(ListingDraftTest, ARestoredDraftsMarkStaysUntilTheMarketplaceAnswers) {
    CDraftKeeper keeper(folder, "seller01", std::chrono::hours(1), 1797405000);
    ListingDraft draft = FullDraft();
    keeper.Keep(draft);
    keeper.Flush();
    EXPECT_EQ(ReadDraftFile(folder, "seller01").value_or(ListingDraft()).sentAt, 1797405000);
    draft.labels[1] = "改过";
    keeper.Keep(draft);
    keeper.Flush();
    std::optional<ListingDraft> kept = ReadDraftFile(folder, "seller01");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->labels[1], "改过");
    EXPECT_EQ(kept->sentAt, 1797405000);

    keeper.ClearSent();
    EXPECT_TRUE(Eventually([&] { return ReadDraftFile(folder, "seller01") == draft; }));
}

// A pasted picture no slot holds any more goes once the draft on the disk no
// longer names it; until then the draft still shows it when restored.
TEST_F(ListingDraftTest, ARetiredPictureGoesOnceNoStoredDraftNamesIt) {
    const fs::path pictures = root / "pasted";
    fs::create_directories(pictures);
    auto picture = [&](const char* name) {
        const fs::path path = pictures / name;
        WriteBytes(path, "\x89PNG");
        return path.string();
    };
    ListingDraft draft = FullDraft();
    const std::string first = picture("1.png");
    const std::string second = picture("2.png");
    draft.pictures = {{1, first, "http://market/pictures/1.png"}, {2, second, "http://market/pictures/2.png"}};
    {
        CDraftKeeper keeper(folder, "seller01", std::chrono::hours(1));
        keeper.Keep(draft);
        keeper.Flush();

        // The slot's close button: retired while the stored draft names it.
        keeper.Retire(second);
        EXPECT_TRUE(fs::exists(second)) << "the draft on the disk still names it";
        // A write that still names it (the mark, before the new form arrives).
        ASSERT_TRUE(keeper.MarkSent(1797405000));
        EXPECT_TRUE(fs::exists(second));
        draft.pictures.pop_back();
        keeper.Keep(draft);
        keeper.Flush();
        EXPECT_FALSE(fs::exists(second));
        EXPECT_TRUE(fs::exists(first));

        // A successful publish: the draft goes, and with it what it held.
        keeper.Retire(first);
        keeper.Discard();
        EXPECT_FALSE(fs::exists(first));
    }
    // Retired but never stored without it: the program ended, and the draft
    // that names it keeps it.
    const std::string third = picture("3.png");
    draft.pictures = {{1, third, "http://market/pictures/3.png"}};
    {
        CDraftKeeper keeper(folder, "seller01", std::chrono::hours(1));
        keeper.Keep(draft);
        keeper.Flush();
        keeper.Retire(third);
    }
    EXPECT_TRUE(fs::exists(third));
    EXPECT_EQ(ReadDraftFile(folder, "seller01"), draft);
}

TEST_F(ListingDraftTest, FolderFollowsXdgStateHome) {
    const char* saved = std::getenv("XDG_STATE_HOME");
    const std::string savedValue = saved ? saved : "";
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);

    ::setenv("XDG_STATE_HOME", "/some/state", 1);
    EXPECT_EQ(DraftFolder(), "/some/state/lendrix");
    // A relative one is no base directory at all.
    ::setenv("XDG_STATE_HOME", "relative/state", 1);
    EXPECT_EQ(DraftFolder(), std::string(home) + "/.local/state/lendrix");
    ::setenv("XDG_STATE_HOME", "", 1);
    EXPECT_EQ(DraftFolder(), std::string(home) + "/.local/state/lendrix");

    if (saved)
        ::setenv("XDG_STATE_HOME", savedValue.c_str(), 1);
    else
        ::unsetenv("XDG_STATE_HOME");
}

}  // namespace
