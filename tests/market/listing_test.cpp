// The listing document, its numbers and texts, the publish and modify
// exchange and the screenshot upload, against a loopback marketplace.

#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <string>
#include <vector>

#include "cipher/cipher.h"
#include "config/settings.h"
#include "market/listing.h"
#include "net/downloader.h"
#include "net/json_reader.h"
#include "support/http_test_server.h"
#include "text/encoding.h"
#include "text/number.h"

namespace {

// The exchange tests store this as the transport key, and the reader tests encipher their replies
// with it. The second key goes only into the passwd member, and since the two differ, a password
// enciphered with the wrong one would not match the expected document.
const std::string kKey = "T7k#pQ2m";
const std::string kPasswordKey = "P4gte1igHpb45fks";

// Lets the literals stay UTF-8 while the role's name, tier, hero and skin texts are handed over in
// code page 936, the form the document builder has to convert back.
std::string Gbk(const std::string& utf8) {
    std::string out;
    Utf8ToGbk(utf8.data(), utf8.size(), out);
    return out;
}

// The encodings are mixed: areaName is UTF-8, while roleName, tierName, heroNames and skinNames
// are code page 936. A test that replaces one of these fields has to keep to that field's
// encoding.
ListingRole SampleRole() {
    ListingRole role;
    role.loginUser = "seller01";
    role.areaId = 1013;
    role.areaName = "安卓QQ3区-长城之北";
    role.level = "30";
    role.roleName = Gbk("小明");
    role.creditScore = 100;
    role.tierName = Gbk("荣耀王者");
    role.heroNames = {Gbk("廉颇"), Gbk("小乔"), Gbk("赵云")};
    role.skinNames = {Gbk("地狱岩魂"), Gbk("青蛇"), Gbk("龙胆")};
    // The counts run parallel to heroNames and share out skinNames from the front: the first hero
    // takes two skins, the second none and the third the one left, 2 + 0 + 1 = 3.
    role.heroSkinCounts = {2, 0, 1};
    return role;
}

// Leaves actid unset, which makes the document a publish. Prices, hours and flags are left unset
// too, so the full-text test below also pins the defaults of ListingInfo, such as money 1 and
// weekbenifit 168.
ListingInfo SampleListing() {
    ListingInfo listing;
    listing.user = "gameuser1";
    listing.passwd = "game-secret-9";
    listing.product = "国服小乔 全英雄";
    listing.labels = {"全英雄", "v8"};
    listing.starttime = "08:00";
    listing.endtime = "23:00";
    listing.description = "描述";
    return listing;
}

// Uses EXPECT and not ASSERT because gtest's ASSERT macros need a function returning void. When no
// document is built, the caller goes on with an empty text, which Parsed turns into a null root.
std::string Document(const ListingInfo& listing, const ListingRole& role = SampleRole(),
                     const std::map<int, std::string>& pictures = {}) {
    auto text = BuildListingDocument(listing, role, pictures, kPasswordKey);
    EXPECT_TRUE(text.has_value());
    return text.value_or("");
}

struct Parsed {
    explicit Parsed(const std::string& text) : tree(cJSON_Parse(text.c_str())), root(tree.get()) {}
    // Follows cJSON's sibling links, which keep the order of the text, so comparing the result
    // checks the order of the members as well as their presence.
    std::vector<std::string> Keys() const {
        std::vector<std::string> keys;
        for (const cJSON* item = root ? root->child : nullptr; item; item = item->next) keys.push_back(item->string);
        return keys;
    }
    // The marker stands for a missing member and for one that is not a string, which keeps both
    // apart from a member sent as an empty string. The lookup minds letter case, unlike
    // cJSON_GetObjectItem.
    std::string Str(const char* key) const {
        const cJSON* item = cJSON_GetObjectItemCaseSensitive(root, key);
        return cJSON_IsString(item) ? item->valuestring : "<none>";
    }
    // True for a member of whatever type, a JSON null included, because cJSON returns an item for
    // that too.
    bool Has(const char* key) const { return cJSON_GetObjectItemCaseSensitive(root, key) != nullptr; }
    // Has to stay declared before root: members are initialised in declaration order, and root is
    // taken from tree. root is a plain pointer into this tree and must not be used after the
    // Parsed object is gone.
    CJsonPtr tree;
    cJSON* root;
};

// Whole values print without decimals even beyond the int range, as 3e9 does. Fractions get six
// decimals, which hides the single-precision error of 0.1, and very small or large fractions turn
// to exponent form: 999999999.5 keeps its decimals, -1234567890.5 becomes -1.234568e+09.
TEST(ListingNumber, PrintsAsTheMarketplaceReadsNumbers) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {10, "10"},
        {168, "168"},
        {-3, "-3"},
        {12.5, "12.500000"},
        {static_cast<float>(0.1), "0.100000"},
        {1.5, "1.500000"},
        {INT_MAX, "2147483647"},
        {INT_MIN, "-2147483648"},
        {3e9, "3000000000"},
        {1e-7, "1.000000e-07"},
        {-1234567890.5, "-1.234568e+09"},
        {999999999.5, "999999999.500000"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatListingNumber(c.value), c.text) << c.value;
}

// Leading blanks are skipped and reading stops at the first character that does not fit, so " 7元"
// gives 7. The words inf and nan, and the hexadecimal 0x10, give 0 although strtof would take
// them, and 1e50, too large for a float, gives 0 and not infinity.
TEST(ListingNumber, ReadsBoxesByTheLeadingNumberRule) {
    const struct {
        const char* text;
        float value;
    } cases[] = {
        {"12.5", 12.5f}, {" 7元", 7.0f}, {"abc", 0.0f}, {"", 0.0f},    {"-2", -2.0f}, {".5", 0.5f},
        {"1e3", 1000.0f}, {"inf", 0.0f}, {"nan", 0.0f}, {"0x10", 0.0f}, {"1e50", 0.0f}, {"3.", 3.0f},
    };
    // Exact comparison is sound here because the expected values, such as 12.5 and 0.5, have exact
    // binary forms.
    for (const auto& c : cases) EXPECT_EQ(ReadLeadingFloat(c.text), c.value) << c.text;
    // Held in single precision, then printed from that.
    EXPECT_EQ(FormatListingNumber(ReadLeadingFloat("0.3")), "0.300000");
    // A float has 24 bits of precision, so 16777217, which is 2^24 + 1, is the first whole number
    // it cannot hold; it rounds to 16777216.
    EXPECT_EQ(FormatListingNumber(ReadLeadingFloat("16777217")), "16777216");
}

// Compares the whole text, so a moved, renamed or retyped member fails. The role's level is the
// text "30" but arrives as the number 30, and the code page 936 names arrive as UTF-8.
TEST(ListingDocument, PublishHasEveryMemberInOrderWithItsType) {
    const std::string text = Document(SampleListing());
    // The expected text is built with a second call, which relies on EncryptText giving the same
    // result for the same text and key.
    const std::string cipheredPassword = EncryptText("game-secret-9", kPasswordKey).value();
    EXPECT_EQ(text,
              R"({"game":"王者荣耀","loginuser":"seller01","area":"安卓","partition":"安卓QQ3区-长城之北",)"
              R"("level":30,"name":"小明","credit_value":100,"wzry_server_id":1013,"tier":"荣耀王者","frame":"",)"
              R"("champion":["廉颇","小乔","赵云"],"skin":[{"廉颇":["地狱岩魂","青蛇"]},{"小乔":[]},{"赵云":["龙胆"]}],)"
              R"("accountlabel":["全英雄","v8"],"user":"gameuser1","passwd":")" +
                  cipheredPassword +
                  R"(","product":"国服小乔 全英雄","appointment":1,"ranking":1,"limit":0,"money":1,"deposit":0,)"
                  R"("10benifit":10,"morningbenifit":5,"nightbenifit":9,"daybenifit":24,"weekbenifit":168,)"
                  R"("shortesttime":1,"longesttime":30,"starttime":"08:00","endtime":"23:00","errorpay":0,)"
                  R"("decription":"描述"})");
    // The password opens with the password key only.
    EXPECT_EQ(DecryptText(cipheredPassword, kPasswordKey).value(), "game-secret-9");
}

TEST(ListingDocument, PricesAreFloatsPrintedWithSixDecimals) {
    ListingInfo listing = SampleListing();
    listing.money = 12.5f;
    listing.deposit = ReadLeadingFloat("0.1");
    // 1e10 is 2^10 times 9765625, and that factor fits into 24 bits, so the float holds it
    // exactly. It prints as a whole number although it is far beyond the int range.
    listing.week = ReadLeadingFloat("1e10");
    // The two flags are bool in ListingInfo but go out as the numbers 1 and 0, not as JSON true
    // and false.
    listing.errorpay = true;
    listing.appointment = false;
    listing.limit = 10;
    const std::string text = Document(listing);
    // The fragments include the neighbouring names and commas, so they pin the number format
    // together with the order of the members.
    EXPECT_NE(text.find(R"("money":12.500000,"deposit":0.100000,)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("weekbenifit":10000000000,)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("errorpay":1,)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("appointment":0,"ranking":1,"limit":10,)"), std::string::npos) << text;
}

// The id alone decides the area: a blank name still gives one, and the partition repeats the name
// as it stands. The round ids are the edges to mind: 1013 and 1777 give 安卓, while both 1000 and
// 2000 give Ios.
TEST(ListingDocument, AreaAndPartitionFollowTheAreaId) {
    const struct {
        int id;
        const char* name;
        const char* area;
        const char* partition;
    } cases[] = {
        {1013, "安卓QQ3区-长城之北", "安卓", "安卓QQ3区-长城之北"},
        {2011, "苹果QQ1区-王者之巅", "Ios", "苹果QQ1区-王者之巅"},
        {1777, " ", "安卓", " "},
        {1000, " ", "Ios", " "},
        {2000, " ", "Ios", " "},
    };
    for (const auto& c : cases) {
        ListingRole role = SampleRole();
        role.areaId = c.id;
        role.areaName = c.name;
        Parsed doc(Document(SampleListing(), role));
        EXPECT_EQ(doc.Str("area"), c.area) << c.id;
        EXPECT_EQ(doc.Str("partition"), c.partition) << c.id;
        EXPECT_EQ(cJSON_GetObjectItem(doc.root, "wzry_server_id")->valueint, c.id);
    }
}

// Skins are handed out by a position that moves through the list, not by removing them from it.
// The role therefore stays whole, and a listing built a second time has the same skin array.
TEST(ListingDocument, SkinWalkHandsOutTheListOnceAndDoesNotConsumeIt) {
    const ListingRole role = SampleRole();
    const std::string first = Document(SampleListing(), role);
    // Sent again (after a failure) from the same data: the same array.
    EXPECT_EQ(Document(SampleListing(), role), first);
    // Checked against a literal as well, since two equal documents could both be wrong.
    EXPECT_NE(first.find(R"("skin":[{"廉颇":["地狱岩魂","青蛇"]},{"小乔":[]},{"赵云":["龙胆"]}])"), std::string::npos);

    // Counts beyond what is left: the last heroes get what remains, or nothing.
    const auto walked = WalkSkins({"a", "b", "c"}, {2, 5, 1}, 3);
    // The first hero takes a and b, the second asks for five but only c is left, and the third
    // finds nothing. In the check that follows, a count of -1 takes nothing and the second hero
    // has no count at all, so both arrays are empty and the skin stays unassigned.
    EXPECT_EQ(walked, (std::vector<std::vector<std::string>>{{"a", "b"}, {"c"}, {}}));
    // Fewer counts than heroes, and negative counts, give empty arrays.
    EXPECT_EQ(WalkSkins({"a"}, {-1}, 2), (std::vector<std::vector<std::string>>{{}, {}}));
}

// The pictures come in a std::map keyed by slot, so they are walked by key: given as 3 and 1, they
// arrive as 1 and 3. With no pictures the member is absent, not an empty array.
TEST(ListingDocument, PicturesGoInSlotOrderAndOnlyWhenThereAreAny) {
    EXPECT_FALSE(Parsed(Document(SampleListing())).Has("picture"));
    const std::string text =
        Document(SampleListing(), SampleRole(), {{3, "http://m.example/p/3.png"}, {1, "http://m.example/p/1.jpg"}});
    // The fragment runs from the description to the closing brace, which pins picture as the last
    // member.
    EXPECT_NE(text.find(R"("decription":"描述","picture":["http://m.example/p/1.jpg","http://m.example/p/3.png"]})"),
              std::string::npos)
        << text;
}

// A non-empty actid switches the builder to the modify document. The sample still carries a user,
// a password and prices, and a picture is passed in, yet the document ends at accountlabel and has
// none of them.
TEST(ListingDocument, ModifySendsTheRolePartOnly) {
    ListingInfo listing = SampleListing();
    listing.actid = "12345";
    Parsed doc(Document(listing, SampleRole(), {{1, "http://m.example/p/1.jpg"}}));
    EXPECT_EQ(doc.Keys(), (std::vector<std::string>{"game", "loginuser", "area", "partition", "level", "name",
                                                    "credit_value", "wzry_server_id", "tier", "frame", "champion",
                                                    "skin", "accountlabel"}));
    // The shelf id also picks the action name. With an id the query goes to the edit action;
    // without one it goes to the publish action, which still carries an empty actid member.
    EXPECT_EQ(ListingQuery("seller01", "abc", "12345"),
              "lolEditHelper?uname=seller01&version=1.0.0.8&actid=12345&token=abc");
    EXPECT_EQ(ListingQuery("seller01", "abc", ""), "qorvel?uname=seller01&version=1.0.0.8&actid=&token=abc");
}

TEST(ListingDocument, UnknownTierAndNoRoleRecordAreLeftOutOrEmpty) {
    ListingRole role = SampleRole();
    // tierName is optional: unset, its member is left out of the document altogether, where an
    // empty text would have been sent as a tier.
    role.tierName.reset();
    role.level = "abc";
    Parsed doc(Document(SampleListing(), role));
    EXPECT_FALSE(doc.Has("tier"));
    // A level text that does not start with a number is sent as 0, so the member is present and
    // stays a number.
    EXPECT_EQ(cJSON_GetObjectItem(doc.root, "level")->valueint, 0);
}

// A password that cannot be enciphered costs only its own member: it is not sent in plain form,
// and the document is still built. product, which follows passwd in the publish order, shows that
// the builder went on.
TEST(ListingDocument, PasswordIsLeftOutWhenItCannotBeEnciphered) {
    auto text = BuildListingDocument(SampleListing(), SampleRole(), {}, "");
    ASSERT_TRUE(text);
    EXPECT_FALSE(Parsed(*text).Has("passwd"));
    EXPECT_TRUE(Parsed(*text).Has("product"));
}

TEST(ListingDocument, TypedTextsArriveUnchangedWhateverTheyNeed) {
    // Quotes, backslashes, line breaks and tabs need escaping; 乗 and 丂 have
    // a 0x5C or 0x40 trail byte in code page 936; the emoji has no code page
    // 936 form at all.
    const std::string tricky = "他说\"好\"\\路径\\n\r\n第二行\t乗丂 😀 end";
    ListingInfo listing = SampleListing();
    listing.product = tricky;
    listing.description = tricky;
    listing.user = "a\"b\\c";
    listing.labels = {"乗丂"};
    ListingRole role = SampleRole();
    // The name is converted to UTF-8 before it is escaped for JSON. The other way round, the 0x5C
    // trail byte of 乗 would be taken for a backslash and the character would be broken.
    role.roleName = Gbk("乗丂\"名\\");
    role.heroNames = {Gbk("乗")};
    role.heroSkinCounts = {1};
    Parsed doc(Document(listing, role));
    // Fatal on purpose of the code below it, which dereferences the label and hero items it looks
    // up in this tree.
    ASSERT_NE(doc.root, nullptr);
    EXPECT_EQ(doc.Str("product"), tricky);
    EXPECT_EQ(doc.Str("decription"), tricky);
    EXPECT_EQ(doc.Str("user"), "a\"b\\c");
    EXPECT_EQ(doc.Str("name"), "乗丂\"名\\");
    const cJSON* label = cJSON_GetArrayItem(cJSON_GetObjectItem(doc.root, "accountlabel"), 0);
    EXPECT_STREQ(label->valuestring, "乗丂");
    const cJSON* hero = cJSON_GetArrayItem(cJSON_GetObjectItem(doc.root, "skin"), 0);
    // A hero's name is the member name of its object and not a value, so conversion and escaping
    // have to cover names too.
    EXPECT_STREQ(hero->child->string, "乗");
}

TEST(ListingDocument, EmptyDescriptionIsSentEmpty) {
    ListingInfo listing = SampleListing();
    listing.description.clear();
    EXPECT_EQ(Parsed(Document(listing)).Str("decription"), "");
}

// Makes a reply body as the readers expect it: the JSON enciphered with the transport key and
// written as hex.
std::string Encipher(const std::string& json) { return EncryptText(json, kKey).value(); }

// The status has to be a string holding a number: "2" is read as 2, while a JSON number makes the
// whole reply Failed. An object without a status is NoStatus, and its content is dropped:
// {"content":"x"} gives an empty content.
TEST(ListingReplyReader, ReadsEveryKindOfAnswer) {
    struct Case {
        std::string body;
        ListingReply::Kind kind;
        // Stays at -1 whenever the reply is not Answered.
        int status;
        std::string content;
    };
    const Case cases[] = {
        {Encipher(R"({"status":"1","content":"发布成功"})"), ListingReply::Kind::Answered, 1, "发布成功"},
        {Encipher(R"({"content":"x"})"), ListingReply::Kind::NoStatus, -1, ""},
        {Encipher(R"({"status":"2","content":"标题违规"})"), ListingReply::Kind::Answered, 2, "标题违规"},
        {Encipher(R"({"status":1,"content":"number"})"), ListingReply::Kind::Failed, -1, ""},
        {Encipher(R"({"status":"1")"), ListingReply::Kind::Failed, -1, ""},
        // JSON that is not an object is no answer of the marketplace's.
        {Encipher(R"(["status"])"), ListingReply::Kind::Failed, -1, ""},
        {Encipher(R"([{"status":"1"}])"), ListingReply::Kind::Failed, -1, ""},
        {Encipher("1"), ListingReply::Kind::Failed, -1, ""},
        {Encipher(R"("发布成功")"), ListingReply::Kind::Failed, -1, ""},
        {Encipher("null"), ListingReply::Kind::Failed, -1, ""},
        {Encipher("{}"), ListingReply::Kind::NoStatus, -1, ""},
        {"not hex", ListingReply::Kind::Failed, -1, ""},
        {"", ListingReply::Kind::Failed, -1, ""},
        // The publish reader neither cuts at a line break nor drops blanks.
        {Encipher(R"({"status":"1"})") + "\r\n", ListingReply::Kind::Failed, -1, ""},
    };
    for (const Case& c : cases) {
        const ListingReply reply = ReadListingReply(c.body, kKey);
        EXPECT_EQ(reply.kind, c.kind) << c.body;
        EXPECT_EQ(reply.status, c.status) << c.body;
        // The content stays UTF-8 here, unlike the content of an upload reply, which is handed out
        // in code page 936.
        EXPECT_EQ(reply.content, c.content) << c.body;
    }
    const ListingReply ban = ReadListingReply(
        Encipher(R"({"status":"3017","content":"封禁","kill_data":{"reason":"外挂","etimer":"2027-01-01"}})"), kKey);
    EXPECT_EQ(ban.status, 3017);
    EXPECT_EQ(ban.reason.value_or("-"), "外挂");
    EXPECT_EQ(ban.etimer.value_or("-"), "2027-01-01");
    const ListingReply halfBan =
        ReadListingReply(Encipher(R"({"status":"3017","content":"封禁","kill_data":{"etimer":"x"}})"), kKey);
    // The two kill_data texts are read independently: a missing reason stays unset and does not
    // take etimer with it.
    EXPECT_FALSE(halfBan.reason);
    EXPECT_TRUE(halfBan.etimer);
}

// Runs the real client against a loopback server that records requests. gtest makes a new fixture
// object for each test, so a changed setting, status or reply does not reach the next one.
class ListingExchange : public ::testing::Test {
protected:
    void SetUp() override {
        CDownloader::GlobalInit();
        settings = CSettings::Defaults();
        settings.transportKey = kKey;
        settings.passwordKey = kPasswordKey;
        // Captures this and reads status and reply when a request arrives, so a test may set them
        // after SetUp and change them between two requests.
        auto handler = [this](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            res.set_content(reply, "text/plain");
        };
        server.Post("/business/Qorvel", handler);
        ASSERT_TRUE(server.Start());
        // Taken after Start, when the server has its address.
        settings.site = server.Url("");
    }
    // Everything after the question mark is one hex text. If there is no mark, npos + 1 wraps to 0
    // and the whole target is tried, which starts with a slash and so ends as "<not hex>".
    std::string QueryOf(const ldxtest::RecordedRequest& request) {
        const std::size_t mark = request.target.find('?');
        return DecryptText(request.target.substr(mark + 1), kKey).value_or("<not hex>");
    }

    CSettings settings;
    ldxtest::CHttpTestServer server;
    CDownloader client{true};
    int status = 200;
    std::string reply;
};

TEST_F(ListingExchange, PublishPostsTheEncipheredDocumentToTheSignedQuery) {
    reply = Encipher(R"({"status":"1","content":"发布成功，商品编号：7"})");
    const std::string document = Document(SampleListing());
    const ListingReply answer = SendListing(settings, client, "seller01", "tok", document, "");
    EXPECT_EQ(answer.kind, ListingReply::Kind::Answered);
    EXPECT_EQ(answer.content, "发布成功，商品编号：7");
    const ldxtest::RecordedRequest request = server.LastRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(QueryOf(request), "qorvel?uname=seller01&version=1.0.0.8&actid=&token=tok");
    // rfind with position 0 can match only at the start, so this is a prefix test. The five
    // characters of "data=" are then cut off, and the rest has to decipher to the very document
    // that was passed in.
    ASSERT_EQ(request.body.rfind("data=", 0), 0u);
    EXPECT_EQ(DecryptText(request.body.substr(5), kKey).value_or(""), document);
    EXPECT_EQ(request.Header("Content-Type"), "application/x-www-form-urlencoded");
}

TEST_F(ListingExchange, ModifyGoesToTheEditActionWithTheShelfId) {
    reply = Encipher(R"({"status":"1","content":"修改成功"})");
    ListingInfo listing = SampleListing();
    listing.actid = "12345";
    // The shelf id is needed twice: in the listing it makes the builder write the modify document,
    // and as the last argument it picks the action in the query. Both have to agree.
    SendListing(settings, client, "seller01", "tok", Document(listing), listing.actid);
    EXPECT_EQ(QueryOf(server.LastRequest()), "lolEditHelper?uname=seller01&version=1.0.0.8&actid=12345&token=tok");
}

TEST_F(ListingExchange, TransferFailuresAreFailed) {
    // The body would be read as a success, so Failed can only come from the HTTP status.
    status = 500;
    reply = Encipher(R"({"status":"1"})");
    EXPECT_EQ(SendListing(settings, client, "s", "t", "{}", "").kind, ListingReply::Kind::Failed);
    settings.site = "http://127.0.0.1:1";
    EXPECT_EQ(SendListing(settings, client, "s", "t", "{}", "").kind, ListingReply::Kind::Failed);
    // Without a transport key nothing is sent.
    settings.site = server.Url("");
    settings.transportKey.clear();
    // Forgets the request made above, so the count of 0 at the end speaks for the last call alone.
    server.ClearRequests();
    EXPECT_EQ(SendListing(settings, client, "s", "t", "{}", "").kind, ListingReply::Kind::Failed);
    EXPECT_EQ(server.RequestCount(), 0u);
}

// The hook the drafts mark a sent listing with runs once the request is made
// and before it leaves; a request that cannot be made runs it not at all.
TEST_F(ListingExchange, BeforeSendingRunsRightBeforeTheRequestLeaves) {
    reply = Encipher(R"({"status":"1","content":"发布成功"})");
    // The hook notes how many requests had arrived when it ran. The single 0, with a count of 1
    // after the call, places it before the request left; in the second half neither number moves.
    std::vector<std::size_t> seenAt;  // requests the server had when the hook ran
    const auto hook = [&] { seenAt.push_back(server.RequestCount()); };
    EXPECT_EQ(SendListing(settings, client, "s", "t", "{}", "", nullptr, hook).kind, ListingReply::Kind::Answered);
    EXPECT_EQ(seenAt, std::vector<std::size_t>{0});
    EXPECT_EQ(server.RequestCount(), 1u);

    settings.transportKey.clear();
    EXPECT_EQ(SendListing(settings, client, "s", "t", "{}", "", nullptr, hook).kind, ListingReply::Kind::Failed);
    EXPECT_EQ(seenAt.size(), 1u);
    EXPECT_EQ(server.RequestCount(), 1u);
}

// Adds a folder of real files to the exchange fixture, because the upload takes a path and reads
// the picture itself.
class UploadExchange : public ListingExchange {
protected:
    void SetUp() override {
        // The override replaces the base SetUp, so it has to be called here; without it there
        // would be no server, no keys and no site.
        ListingExchange::SetUp();
        // The process id keeps test processes that run at the same time out of each other's
        // folder. Tests within one process reuse the name, which works because TearDown removes
        // the folder after each.
        folder = std::filesystem::temp_directory_path() / ("ldx-upload-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder / "截图 文件夹");
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    // The folder part of relative has to exist already. Binary mode keeps the bytes as given, and
    // the temporary stream closes at the end of its statement, so the file is complete before its
    // path is returned.
    std::string WriteFile(const std::string& relative, const std::string& bytes) {
        const std::filesystem::path path = folder / std::filesystem::path(relative);
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    std::filesystem::path folder;
};

TEST_F(UploadExchange, SendsOnePhotoPartAsPngWithTheBaseName) {
    reply = Encipher(R"({"status":"1","content":"http://m.example/p/1.jpg"})");
    const std::string jpeg = std::string("\xFF\xD8\xFF\xE0", 4) + "jpeg bytes";
    const std::string path = WriteFile("截图 文件夹/我的截图.jpg", jpeg);
    const UploadReply answer = UploadScreenshot(settings, client, "seller01", "tok", path);
    ASSERT_EQ(answer.kind, UploadReply::Kind::Answered);
    EXPECT_EQ(answer.status, 1);
    EXPECT_EQ(answer.content, "http://m.example/p/1.jpg");
    const ldxtest::RecordedRequest request = server.LastRequest();
    // Unlike the listing queries, the upload query has no actid member.
    EXPECT_EQ(QueryOf(request), "UploadGamePic?uname=seller01&version=1.0.0.8&token=tok");
    ASSERT_EQ(request.files.size(), 1u);
    const auto& part = request.files.begin()->second;
    EXPECT_EQ(request.files.begin()->first, "photo");
    // The part is declared as PNG although the file is named .jpg and starts with JPEG bytes: the
    // type is fixed, and the content goes out unconverted.
    EXPECT_EQ(part.content_type, "image/png");
    EXPECT_EQ(part.filename, "\xCE\xD2\xB5\xC4\xBD\xD8\xCD\xBC.jpg");  // 我的截图, code page 936
    EXPECT_EQ(part.content, jpeg);
}

// The part's file name is the base name in code page 936, byte for byte on
// the wire; only a name that code page cannot hold goes as its UTF-8. The
// file itself is read from its real (UTF-8) path either way.
TEST_F(UploadExchange, TheFileNameGoesInCodePage936UnlessItCannotHoldIt) {
    // Captures the request as raw bytes, so the file name can be compared as it was sent and not
    // as a server's parser would return it.
    ldxtest::CRawHttpCapture wire;
    ASSERT_TRUE(wire.Start());
    settings.site = wire.Url("");
    const struct {
        const char* name;  // UTF-8, as the file system has it
        std::string sent;  // the part's file name on the wire
    } cases[] = {
        {"英雄截图.png", "\xD3\xA2\xD0\xDB\xBD\xD8\xCD\xBC.png"},
        {"淺色 €.png", "\x9C\x5C\xC9\xAB \x80.png"},  // a second byte that is a backslash; the euro sign
        {"shot 1.png", "shot 1.png"},
        {"한국 截图.png", "한국 截图.png"},  // Korean has no code page 936 form: all of it goes as UTF-8
        {"截图😀.png", "截图😀.png"},        // nor has an emoji
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = WriteFile(std::string("截图 文件夹/") + c.name, "\x89PNG picture");
        // The capture keeps the requests of earlier cases, so each case checks that exactly one
        // was added and looks at the last.
        const std::size_t before = wire.Requests().size();
        EXPECT_EQ(UploadScreenshot(settings, client, "s", "t", path).kind, UploadReply::Kind::Answered);
        const std::vector<std::string> requests = wire.Requests();
        ASSERT_EQ(requests.size(), before + 1);
        const std::string& raw = requests.back();
        // The closing quote and line break are part of the match. The name must therefore go out
        // with its 0x5C byte neither escaped nor doubled, and nothing may follow it on that line.
        const std::string head = "Content-Disposition: form-data; name=\"photo\"; filename=\"" + c.sent + "\"\r\n";
        EXPECT_NE(raw.find(head), std::string::npos) << raw;
        EXPECT_NE(raw.find("\r\n\r\n\x89PNG picture\r\n"), std::string::npos);
    }
}

TEST_F(UploadExchange, StatusesAndFailures) {
    const std::string path = WriteFile("a.png", "\x89PNG");
    reply = Encipher(R"({"status":"0","content":"图片太大"})");
    UploadReply answer = UploadScreenshot(settings, client, "s", "t", path);
    EXPECT_EQ(answer.status, 0);
    // The text arrives as UTF-8 and is handed out in code page 936.
    EXPECT_EQ(answer.content, Gbk("图片太大"));
    reply = "garbage";
    EXPECT_EQ(UploadScreenshot(settings, client, "s", "t", path).status, -1);
    // An HTTP error counts as NotSent, whereas an unreadable body after a good transfer shows as
    // status -1.
    status = 404;
    EXPECT_EQ(UploadScreenshot(settings, client, "s", "t", path).kind, UploadReply::Kind::NotSent);
    // Put back so that the missing file is the only reason left for the next NotSent. The request
    // count then shows that the file is read before anything is sent.
    status = 200;
    server.ClearRequests();
    EXPECT_EQ(UploadScreenshot(settings, client, "s", "t", (folder / "missing.png").string()).kind,
              UploadReply::Kind::NotSent);
    EXPECT_EQ(server.RequestCount(), 0u);
}

}  // namespace
