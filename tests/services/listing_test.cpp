// Screenshot upload, publish and modify through the marketplace stand-in.

#include <string>

#include "standin_fixture.h"

namespace {

// Only the first 8 bytes are those of a PNG. The 64 fill bytes are no image data, so an accepted
// upload shows that the picture is not decoded.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, '\x01');
// The same for JPEG: 4 leading bytes, then fill of another value, so the two pictures differ in
// every part.
const std::string kJpeg = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(64, '\x02');

// A seller's request is enciphered in two places: the whole query string after the question mark,
// and the document in the form field "data". Open turns the reply back into JSON. Documents are
// built in layers: RolePart gives the opening, PublishDocument completes it, Publish enciphers it
// and Submit sends it. Submit takes a finished body, so a test can also send one that is
// malformed.
class ListingTest : public StandinTest {
protected:
    httplib::Result Upload(const std::string& user, const std::string& bytes, const std::string& filename,
                           const std::string& field = "photo") {
        // The part is declared as image/png whatever the bytes are. The JPEG, text and HTML cases
        // therefore also show that the declared type does not decide the answer.
        httplib::MultipartFormDataItems items = {{field, bytes, filename, "image/png"}};
        return Client().Post(("/business/Qorvel?" + Enc(SellerQuery("UploadGamePic", user))).c_str(), items);
    }

    CJsonPtr UploadJson(const std::string& user, const std::string& bytes, const std::string& filename,
                        const std::string& field = "photo") {
        httplib::Result res = Upload(user, bytes, filename, field);
        EXPECT_TRUE(res);
        // Null is returned after the failure has been recorded, so callers assert on the pointer
        // before they read from it.
        if (!res) return nullptr;
        EXPECT_EQ(res->status, 200);
        return Open(res->body);
    }

    // The role part as the program builds it, then the rest of a publish.
    static std::string RolePart(const std::string& name = "小明") {
        // The object is left open, without its closing brace, so that a caller can append more
        // members. A caller that wants the role part alone adds "}" itself. The name is pasted in
        // as it is and must already be valid inside a JSON text.
        return R"({"game":"王者荣耀","loginuser":"seller01","area":"安卓","partition":"安卓QQ1区-王者之巅","level":30,)"
               R"("name":")" + name + R"(","credit_value":100,"wzry_server_id":1011,"tier":"荣耀王者","frame":"",)"
               R"("champion":["廉颇","小乔"],"skin":[{"廉颇":["地狱岩魂"]},{"小乔":[]}],"accountlabel":["全英雄"])";
    }
    // Both arguments are pasted in unescaped. The extra text goes behind the last member, so it
    // has to start with a comma, as in ,"picture":[...]. Tests find and replace exact pieces of
    // this document, such as "level":30 or "money":1.500000, so a change of spelling or order here
    // has to be carried over to them.
    static std::string PublishDocument(const std::string& passwd, const std::string& extra = "") {
        return RolePart() + R"(,"user":"gameuser1","passwd":")" + passwd +
               R"(","product":"国服小乔 全英雄","appointment":1,"ranking":0,"limit":0,"money":1.500000,)"
               R"("deposit":0,"10benifit":10,"morningbenifit":5,"nightbenifit":9,"daybenifit":24,)"
               R"("weekbenifit":168,"shortesttime":1,"longesttime":30,"starttime":"08:00","endtime":"23:00",)"
               R"("errorpay":0,"decription":"描述'")" + extra + "}";
    }

    CJsonPtr Submit(const std::string& action, const std::string& user, const std::string& actid,
                    const std::string& body) {
        // For a publish actid is empty and the query ends in "&actid="; a modify puts the
        // listing's number there.
        std::string query = SellerQuery(action, user, "&actid=" + actid);
        httplib::Result res = Client().Post(("/business/Qorvel?" + Enc(query)).c_str(), body,
                                            "application/x-www-form-urlencoded");
        EXPECT_TRUE(res);
        if (!res) return nullptr;
        EXPECT_EQ(res->status, 200);
        return Open(res->body);
    }
    CJsonPtr Publish(const std::string& user, const std::string& document) {
        return Submit("qorvel", user, "", "data=" + Enc(document));
    }

    // The password has a key of its own. Publish then enciphers the document around it once more,
    // so what is left after the server has deciphered the document is still this enciphered text.
    std::string GamePassword() { return Enc("game-secret-9", kPasswordKey); }

    // The number is read from the reply's message, behind its last full-width colon. That colon
    // takes 3 bytes in UTF-8, hence the + 3: a message ending in "：12" gives 12. A message without
    // the colon gives 0, which callers rule out with ASSERT_GT. A colon with no digits behind it
    // makes stoll throw.
    std::int64_t PublishedId(const cJSON* reply) {
        std::string content = Str(reply, "content");
        std::size_t colon = content.rfind("：");
        return colon == std::string::npos ? 0 : std::stoll(content.substr(colon + 3));
    }
};

TEST_F(ListingTest, UploadStoresPngAndJpegAndServesThemBack) {
    struct {
        // A reference is enough here, because the cases use the two constants of this file, which
        // outlive the array.
        const std::string& bytes;
        const char* type;
        const char* ext;
        std::string filename;
    } cases[] = {{kPng, "image/png", ".png", "shot.png"},
                 {kJpeg, "image/jpeg", ".jpg", "\xD3\xA2\xD0\xDB.jpg"},  // 英雄, code page 936
                 // 淺色: the first character's second byte is a backslash, no folder.
                 {kPng, "image/png", ".png", "\x9C\x5C\xC9\xAB.png"},
                 {kPng, "image/png", ".png", "英雄.png"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filename);
        CJsonPtr reply = UploadJson("seller01", c.bytes, c.filename);
        ASSERT_TRUE(reply);
        EXPECT_EQ(Str(reply.get(), "status"), "1");
        std::string address = Str(reply.get(), "content");
        std::string prefix = Server().HttpBase() + "/pictures/";
        // The address has to be absolute and lie under the server's own picture path, since it is
        // put into listings just as it was returned.
        ASSERT_EQ(address.rfind(prefix, 0), 0u) << address;
        // Both extensions are four characters long with the dot, so the last four characters are
        // compared.
        EXPECT_EQ(address.substr(address.size() - 4), c.ext);
        // The client is already bound to the server, so the base is cut off and only the path,
        // "/pictures/...", is requested.
        httplib::Result picture = Client().Get(address.substr(Server().HttpBase().size()).c_str());
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->status, 200);
        // The stored bytes must come back unchanged, fill included.
        EXPECT_EQ(picture->body, c.bytes);
        EXPECT_EQ(picture->get_header_value("Content-Type"), c.type);
    }
}

TEST_F(ListingTest, UploadRefusesWhatIsNoPicture) {
    // Each case gives the exact reason expected, so a refusal on other grounds fails too. In code
    // page 936 a second byte may be 0x5C, the backslash, but not 0x2F, the slash. So "\x81/a.png"
    // does contain a folder separator, while the accepted name "\x9C\x5C..." in the test above
    // does not. The oversize case is 4 MiB of zeros behind the 72 bytes of kPng, so it passes the
    // limit by 72 bytes and still starts like a PNG.
    struct {
        const char* what;
        std::string bytes;
        std::string filename;
        std::string field;
        const char* reason;
    } cases[] = {
        {"text", "hello, this is no image", "shot.png", "photo", "只能上传PNG或JPG格式的图片"},
        {"html posing as png", "<html><script>alert(1)</script>", "x.png", "photo", "只能上传PNG或JPG格式的图片"},
        {"empty", "", "shot.png", "photo", "图片内容为空"},
        {"oversize", kPng + std::string(4 * 1024 * 1024, '\0'), "big.png", "photo", "图片不能超过4MB"},
        {"path in name", kPng, "../../etc/passwd", "photo", "文件名不合法"},
        {"windows path", kPng, "C:\\shots\\a.png", "photo", "文件名不合法"},
        {"code page 936 folder", kPng, "\xD3\xA2/a.png", "photo", "文件名不合法"},
        {"lead byte before a slash", kPng, "\x81/a.png", "photo", "文件名不合法"},
        {"UTF-8 name with a backslash", kPng, "英\\a.png", "photo", "文件名不合法"},
        {"wrong field", kPng, "shot.png", "picture", "请选择要上传的图片"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CJsonPtr reply = UploadJson("seller01", c.bytes, c.filename, c.field);
        ASSERT_TRUE(reply);
        EXPECT_EQ(Str(reply.get(), "status"), "0");
        EXPECT_EQ(Str(reply.get(), "content"), c.reason);
    }
    // A seller with a stale token gets nothing stored either.
    httplib::MultipartFormDataItems items = {{"photo", kPng, "a.png", "image/png"}};
    // The query is written out by hand to carry a token made for the right seller but for a day
    // long past.
    std::string stale = "UploadGamePic?uname=seller01&version=1.0.0.8&token=" + TokenFor("seller01", "2001-01-01");
    httplib::Result res = Client().Post(("/business/Qorvel?" + Enc(stale)).c_str(), items);
    ASSERT_TRUE(res);
    // The temporary returned by Open lives until the end of the whole expression, so the raw
    // pointer is still valid while Str reads it.
    EXPECT_EQ(Str(Open(res->body).get(), "status"), "0");
}

TEST_F(ListingTest, UnknownPictureIsNotFound) {
    httplib::Result res = Client().Get(("/pictures/" + std::string(32, 'a') + ".png").c_str());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
}

// Follows one picture address and one enciphered password through upload, publish, the store and
// the page, so that each later check can search for exactly the text that was sent.
TEST_F(ListingTest, PublishStoresTheListingAndShowsItOnTheListingsPage) {
    CJsonPtr upload = UploadJson("seller01", kPng, "shot.png");
    ASSERT_TRUE(upload);
    std::string picture = Str(upload.get(), "content");
    std::string passwd = GamePassword();
    // The address returned by the upload becomes the only entry of the picture list, as a seller's
    // program would send it.
    CJsonPtr reply = Publish("seller01", PublishDocument(passwd, R"(,"picture":[")" + picture + R"("])"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(Str(reply.get(), "status"), "1");
    std::int64_t id = PublishedId(reply.get());
    // PublishedId gives 0 when the reply names no listing, and the lookup below would then be
    // pointless.
    ASSERT_GT(id, 0) << Str(reply.get(), "content");

    std::optional<CListingRecord> stored = Server().Store().FindListing(id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->seller, "seller01");
    // The game password is kept only as it arrived, enciphered.
    EXPECT_NE(stored->document.find(passwd), std::string::npos);
    // The clear password must not turn up either, which it would if the server deciphered it
    // before storing.
    EXPECT_EQ(stored->document.find("game-secret-9"), std::string::npos);

    httplib::Result page = Client().Get("/listings");
    ASSERT_TRUE(page);
    EXPECT_NE(page->body.find("国服小乔 全英雄"), std::string::npos);
    EXPECT_NE(page->body.find("地狱岩魂"), std::string::npos);
    EXPECT_NE(page->body.find("src=\"" + picture + "\""), std::string::npos);
    // The sample description ends in an apostrophe for this check; on the page it has to appear as
    // a character reference.
    EXPECT_NE(page->body.find("描述&#39;"), std::string::npos) << "text is escaped";
    // Even the enciphered form must stay off the page, not just the clear one.
    EXPECT_EQ(page->body.find(passwd), std::string::npos) << "the password is never shown";
}

TEST_F(ListingTest, LongListingsAreTakenAndStoredAsSent) {
    // A description of 30,000 bytes: the form body is four times that, far
    // over the 8,192 bytes a form body may have by the HTTP library's default.
    // JSON-escaped in the document: a backslash, a line break and quotes.
    const std::string piece = R"(长描述\\ \n\"引号\" )";
    // The same text as piece after JSON decoding. Change both together, or the last check of this
    // test compares different texts.
    const std::string plainPiece = "长描述\\ \n\"引号\" ";
    std::string description, plain;
    // Whole pieces are appended, so neither an escape nor a UTF-8 character is cut. A piece has 25
    // bytes, so the loop ends after 1200 rounds at exactly 30,000, and plain has received the same
    // 1200 pieces.
    while (description.size() < 30000) {
        description += piece;
        plain += plainPiece;
    }
    const std::string document = PublishDocument(GamePassword());
    // The cut falls just behind the opening quote of the description, which is the last member.
    // The long text follows, and then "} closes both the text and the object.
    const std::string longDocument = document.substr(0, document.find("描述'")) + description + "\"}";
    CJsonPtr reply = Publish("seller01", longDocument);
    ASSERT_TRUE(reply);
    ASSERT_EQ(Str(reply.get(), "status"), "1") << Str(reply.get(), "content");
    std::optional<CListingRecord> stored = Server().Store().FindListing(PublishedId(reply.get()));
    ASSERT_TRUE(stored);
    // Comparing the whole text shows that the document is stored byte for byte and not parsed and
    // printed again.
    EXPECT_EQ(stored->document, longDocument);  // "money":1.500000 stays as it came

    httplib::Result all = Client().Get("/listings.json");
    ASSERT_TRUE(all);
    CJsonPtr listings(cJSON_Parse(all->body.c_str()));
    ASSERT_EQ(cJSON_GetArraySize(listings.get()), 1);
    const cJSON* first = cJSON_GetArrayItem(listings.get(), 0);
    EXPECT_EQ(Str(first, "seller"), "seller01");
    // In the JSON listing the document is an object and not a text, so one parse already gives the
    // decoded description.
    EXPECT_EQ(Str(cJSON_GetObjectItem(first, "document"), "decription"), plain);
}

TEST_F(ListingTest, TitlesWithContactNumbersAreRefused) {
    const std::string document = PublishDocument(GamePassword());
    // The position is found once, in the unchanged document. It holds for each copy, since every
    // copy is altered only from there on.
    const std::size_t title = document.find("国服小乔 全英雄");
    // Each of these titles has five digits in a row, 12345 and 99999. They are answered with
    // status 2, which sets them apart from the 0 of a malformed document.
    for (const std::string& product : {std::string("小乔 QQ12345"), std::string("加微 139 1234 5678 99999")}) {
        std::string withContact = document;
        withContact.replace(title, std::string("国服小乔 全英雄").size(), product);
        CJsonPtr reply = Publish("seller01", withContact);
        ASSERT_TRUE(reply);
        EXPECT_EQ(Str(reply.get(), "status"), "2") << product;
    }
    std::string fourDigits = document;
    // Eight digits in all, but no more than four in a row, so the title passes.
    fourDigits.replace(title, std::string("国服小乔 全英雄").size(), "2024 赛季 1234");
    CJsonPtr accepted = Publish("seller01", fourDigits);
    ASSERT_TRUE(accepted);
    EXPECT_EQ(Str(accepted.get(), "status"), "1");
    // One listing out of three attempts: the two refused titles left nothing behind.
    EXPECT_EQ(Server().Store().AllListings().size(), 1u);
}

TEST_F(ListingTest, ListingsPageEscapesScriptAndSkipsOddPictureAddresses) {
    // The raw string needs the delimiter x, because the text contains )" and that would end a
    // plain raw string early.
    std::string doc = PublishDocument(GamePassword(), R"x(,"picture":["javascript:alert(1)"])x");
    std::string product = R"("product":"国服小乔 全英雄")";
    doc.replace(doc.find(product), product.size(), R"x("product":"<script>alert(1)</script>")x");
    CJsonPtr reply = Publish("seller01", doc);
    ASSERT_TRUE(reply);
    // Publishing succeeds with both the script and the odd address, so it is the page that has to
    // deal with them.
    ASSERT_EQ(Str(reply.get(), "status"), "1");
    httplib::Result page = Client().Get("/listings");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->body.find("<script>alert"), std::string::npos);
    EXPECT_NE(page->body.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    // The address is left out altogether, not escaped like the title.
    EXPECT_EQ(page->body.find("javascript:"), std::string::npos);
}

TEST_F(ListingTest, SqlLookingTextIsStoredAsText) {
    std::string doc = PublishDocument(GamePassword());
    std::string product = R"("product":"国服小乔 全英雄")";
    // The apostrophe would end a text literal if the title were pasted into an SQL statement.
    // Finding the title in the store, with one listing still counted below, shows that it was
    // handled as data.
    doc.replace(doc.find(product), product.size(), R"("product":"x'); DROP TABLE listings; --")");
    CJsonPtr reply = Publish("seller01", doc);
    ASSERT_TRUE(reply);
    ASSERT_EQ(Str(reply.get(), "status"), "1");
    std::optional<CListingRecord> stored = Server().Store().FindListing(PublishedId(reply.get()));
    ASSERT_TRUE(stored);
    EXPECT_NE(stored->document.find("DROP TABLE listings"), std::string::npos);
    EXPECT_EQ(Server().Store().AllListings().size(), 1u);
}

TEST_F(ListingTest, PublishRefusesBadDocumentsAndStoresNothing) {
    std::string good = PublishDocument(GamePassword());
    std::string noProduct = good;
    // 9 is the length of "product" with its quotes. The misspelt key keeps the document valid
    // JSON, so only the check for required fields can refuse it.
    noProduct.replace(noProduct.find(R"("product")"), 9, R"("produkt")");
    std::string numberAsText = good;
    // 10 is the length of "level":30. The field is still there but is now a text, and it is
    // reported in the same words as a missing one.
    numberAsText.replace(numberAsText.find(R"("level":30)"), 10, R"("level":"30")");
    // The cases go from the outside in: the form field, the deciphering, the JSON, its fields and
    // then the form of the password. Each body is correct up to the layer it tests, so the reason
    // shows which layer refused it. The last password is hexadecimal but in lower case, which is
    // not accepted.
    struct {
        const char* what;
        std::string body;
        const char* reason;
    } cases[] = {
        {"no data", "", "缺少商品数据"},
        {"not hex", "data=hello", "商品数据格式错误"},
        {"wrong key", "data=" + Enc(good, "OtherKey"), "商品数据格式错误"},
        {"not json", "data=" + Enc("{\"game\":"), "商品数据格式错误"},
        {"json array", "data=" + Enc("[1,2]"), "商品数据格式错误"},
        {"missing product", "data=" + Enc(noProduct), "商品数据缺少字段：product"},
        {"level as text", "data=" + Enc(numberAsText), "商品数据缺少字段：level"},
        {"password in the clear", "data=" + Enc(PublishDocument("game-secret-9")), "游戏密码格式错误"},
        {"password not upper-case hex", "data=" + Enc(PublishDocument("a1b2c3")), "游戏密码格式错误"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CJsonPtr reply = Submit("qorvel", "seller01", "", c.body);
        ASSERT_TRUE(reply);
        EXPECT_EQ(Str(reply.get(), "status"), "0");
        EXPECT_EQ(Str(reply.get(), "content"), c.reason);
    }
    // Checked once after the loop, so a listing stored by any of the cases would show here.
    EXPECT_TRUE(Server().Store().AllListings().empty());
}

// The document itself is a good one, so the answer depends on the account alone.
TEST_F(ListingTest, BannedSellerGetsKillData) {
    CJsonPtr reply = Publish("banned01", PublishDocument(GamePassword()));
    ASSERT_TRUE(reply);
    EXPECT_EQ(Str(reply.get(), "status"), "3017");
    EXPECT_NE(Str(reply.get(), "content"), "<missing>");
    const cJSON* kill = cJSON_GetObjectItemCaseSensitive(reply.get(), "kill_data");
    // The details of the ban are an object of their own beside the usual status and content, so
    // its type is asserted before its members are read.
    ASSERT_TRUE(cJSON_IsObject(kill));
    EXPECT_EQ(Str(kill, "reason"), "发布虚假账号信息");
    EXPECT_EQ(Str(kill, "etimer"), "2099-12-31 23:59:59");
    EXPECT_TRUE(Server().Store().AllListings().empty());
}

TEST_F(ListingTest, ModifyChangesOnlyTheRolePartOfTheSellersListing) {
    CJsonPtr published = Publish("seller01", PublishDocument(GamePassword()));
    ASSERT_TRUE(published);
    std::int64_t id = PublishedId(published.get());
    ASSERT_GT(id, 0);
    // The text is copied out before the change, because a later lookup returns the changed
    // document.
    std::string before = Server().Store().FindListing(id)->document;

    // The modify document carries the role part only; a stray price is ignored.
    std::string change = RolePart("新名字") + R"(,"money":999})";
    CJsonPtr reply = Submit("lolEditHelper", "seller01", std::to_string(id), "data=" + Enc(change));
    ASSERT_TRUE(reply);
    EXPECT_EQ(Str(reply.get(), "status"), "1");

    // The record returned by FindListing is a temporary, but it lasts until cJSON_Parse has read
    // its text.
    CJsonPtr after(cJSON_Parse(Server().Store().FindListing(id)->document.c_str()));
    CJsonPtr original(cJSON_Parse(before.c_str()));
    EXPECT_EQ(Str(after.get(), "name"), "新名字");
    EXPECT_EQ(Str(after.get(), "product"), Str(original.get(), "product"));
    EXPECT_EQ(Str(after.get(), "passwd"), Str(original.get(), "passwd"));
    // The value is compared and not its spelling, so 1.500000 and 1.5 would both do. The 999 sent
    // along must not arrive.
    EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(after.get(), "money")->valuedouble, 1.5);
}

TEST_F(ListingTest, ModifyRefusesOtherSellersAndUnknownListings) {
    CJsonPtr published = Publish("seller01", PublishDocument(GamePassword()));
    ASSERT_TRUE(published);
    std::string id = std::to_string(PublishedId(published.get()));
    std::string before = Server().Store().FindListing(std::stoll(id))->document;
    // RolePart leaves its object open, so the brace is added here. The document is valid, and the
    // refusals below come from the seller or the number alone.
    std::string change = "data=" + Enc(RolePart("别人") + "}");
    // Seller02 signs the request properly for an existing listing, so ownership is what stops it.
    // The case with SQL starts with a real number, which a reader that stops at the first
    // non-digit would take for seller01's own listing.
    struct {
        const char* what;
        const char* user;
        std::string actid;
        const char* reason;
    } cases[] = {
        {"other seller", "seller02", id, "无权修改该商品"},
        {"unknown listing", "seller01", "99999", "商品不存在"},
        {"no shelf id", "seller01", "", "商品编号不正确"},
        {"SQL in shelf id", "seller01", id + " OR 1=1", "商品编号不正确"},
        {"negative", "seller01", "-1", "商品编号不正确"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CJsonPtr reply = Submit("lolEditHelper", c.user, c.actid, change);
        ASSERT_TRUE(reply);
        EXPECT_EQ(Str(reply.get(), "status"), "0");
        EXPECT_EQ(Str(reply.get(), "content"), c.reason);
    }
    // After all refusals the document has to be the same to the byte.
    EXPECT_EQ(Server().Store().FindListing(std::stoll(id))->document, before);
}

// Documents that would read one way when checked and another once stored
// (a cut text, a second key, a number that prints as null, text after the
// object), and terms the marketplace does not take. Each is refused with
// its reason and nothing is stored.
TEST_F(ListingTest, PublishRefusesAmbiguousDocumentsAndImpossibleTerms) {
    const std::string good = PublishDocument(GamePassword());
    // Builds a bad document from the good one by replacing the first place where the text occurs.
    // If the text is not found, that is recorded as a failure, so a case cannot quietly send the
    // unchanged document after someone edits PublishDocument.
    auto with = [&](const std::string& from, const std::string& to) {
        std::string document = good;
        std::size_t at = document.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) document.replace(at, from.size(), to);
        return document;
    };
    // Made by count, because a "\0" literal would be read as an empty C string and add nothing.
    const std::string nul(1, '\0');
    // 1e999 is too large for a double and becomes infinity, which cJSON prints as null. Keys that
    // differ only in case count as repeated, since cJSON's plain lookup ignores case and could
    // find either one. The limits are tight: a shortest time of 1 against a longest of 0.5 is
    // refused, and so is 24:30, though 24:00 passes further down.
    struct {
        const char* what;
        std::string document;
        const char* reason;
    } cases[] = {
        {"level out of range", with(R"("level":30)", R"("level":1e999)"), "商品数据格式错误"},
        {"negative infinity", with(R"("deposit":0)", R"("deposit":-1e999)"), "商品数据格式错误"},
        {"text after the object", good + R"({"product":"second"})", "商品数据格式错误"},
        {"garbage after the object", good + " trailing", "商品数据格式错误"},
        {"NUL after the object", good + nul + "junk", "商品数据格式错误"},
        {"raw NUL inside a text", with("国服小乔", "国服" + nul + "小乔"), "商品数据格式错误"},
        {"escaped NUL inside a text", with("国服小乔", R"(a\u0000b)"), "商品数据格式错误"},
        {"escaped NUL in a key", with(R"("decription")", R"("decr\u0000iption")"), "商品数据格式错误"},
        {"repeated title", with(R"("appointment")", R"("product":"加QQ 123456789","appointment")"),
         "商品数据格式错误"},
        {"repeated key in another case", with(R"("appointment")", R"("Product":"x","appointment")"),
         "商品数据格式错误"},
        {"repeated key in a nested object", with(R"({"廉颇":["地狱岩魂"]})", R"({"廉颇":[],"廉颇":[]})"),
         "商品数据格式错误"},
        {"not UTF-8", with("国服小乔", "\xff\xfe"), "商品数据格式错误"},
        {"negative rent", with(R"("money":1.500000)", R"("money":-1.500000)"), "价格不能为负数"},
        {"negative deposit", with(R"("deposit":0)", R"("deposit":-100)"), "价格不能为负数"},
        {"negative package", with(R"("weekbenifit":168)", R"("weekbenifit":-168)"), "价格不能为负数"},
        {"negative rental time", with(R"("shortesttime":1)", R"("shortesttime":-1)"), "租期不能为负数"},
        {"shortest above longest", with(R"("longesttime":30)", R"("longesttime":0.5)"),
         "最短租期不能大于最长租期"},
        {"free-text start", with(R"("starttime":"08:00")", R"("starttime":"随时")"), "可租时间段格式错误"},
        {"start past midnight", with(R"("starttime":"08:00")", R"("starttime":"25:00")"), "可租时间段格式错误"},
        {"end with minutes past 24", with(R"("endtime":"23:00")", R"("endtime":"24:30")"), "可租时间段格式错误"},
        {"SQL as a time", with(R"("endtime":"23:00")", R"("endtime":"'; DROP TABLE listings; --")"),
         "可租时间段格式错误"},
        {"empty time", with(R"("endtime":"23:00")", R"("endtime":"")"), "可租时间段格式错误"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CJsonPtr reply = Publish("seller01", c.document);
        ASSERT_TRUE(reply);
        EXPECT_EQ(Str(reply.get(), "status"), "0");
        EXPECT_EQ(Str(reply.get(), "content"), c.reason);
    }
    // The store must be empty here for another reason too: the count at the end of this test
    // covers only the edge documents.
    EXPECT_TRUE(Server().Store().AllListings().empty());

    // The edges still pass: the whole day, free rent, equal rental times,
    // blanks after the object, an escaped character that is not NUL.
    const std::string edges[] = {
        with(R"("starttime":"08:00","endtime":"23:00")", R"("starttime":"00:00","endtime":"24:00")"),
        with(R"("money":1.500000)", R"("money":0)"),
        with(R"("longesttime":30)", R"("longesttime":1)"),
        good + " \r\n",
        with("国服小乔", R"(国服\u0001小乔)"),
    };
    for (const std::string& document : edges) {
        SCOPED_TRACE(document);
        CJsonPtr reply = Publish("seller01", document);
        ASSERT_TRUE(reply);
        EXPECT_EQ(Str(reply.get(), "status"), "1") << Str(reply.get(), "content");
    }
    // Each edge document becomes a listing of its own, although they come from one seller and
    // differ in a detail only. Taking the count from the array keeps the check right when an edge
    // is added.
    EXPECT_EQ(Server().Store().AllListings().size(), std::size(edges));
}

// A modify document is held to the same reading: a second "name" or a level
// that prints as null changes nothing.
TEST_F(ListingTest, ModifyRefusesAmbiguousDocuments) {
    CJsonPtr published = Publish("seller01", PublishDocument(GamePassword()));
    ASSERT_TRUE(published);
    std::int64_t id = PublishedId(published.get());
    ASSERT_GT(id, 0);
    const std::string before = Server().Store().FindListing(id)->document;
    std::string infinite = RolePart();
    // Ten characters, the length of "level":30, are replaced. The object is still open and gets
    // its brace in the list below.
    infinite.replace(infinite.find(R"("level":30)"), 10, R"("level":1e999)");
    // The third document is a complete role part followed by an empty second object; a parser that
    // stops after the first object would accept it.
    const std::string documents[] = {
        RolePart() + R"(,"name":"第二个名字"})",
        infinite + "}",
        RolePart() + "}" + "{}",
    };
    for (const std::string& document : documents) {
        SCOPED_TRACE(document);
        CJsonPtr reply = Submit("lolEditHelper", "seller01", std::to_string(id), "data=" + Enc(document));
        ASSERT_TRUE(reply);
        EXPECT_EQ(Str(reply.get(), "status"), "0");
        EXPECT_EQ(Str(reply.get(), "content"), "商品数据格式错误");
    }
    // One comparison covers all three attempts, since a change made by any of them would remain in
    // the stored text.
    EXPECT_EQ(Server().Store().FindListing(id)->document, before);
}

}  // namespace
