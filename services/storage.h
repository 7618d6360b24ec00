#pragma once
// The stand-in's SQLite storage: marketplace accounts, uploaded screenshots,
// listings and the QQ sign-in sessions of the game site. Every statement is
// prepared with bound parameters; one connection serves all request threads
// behind a mutex (an in-memory database exists only on its one connection).

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

struct CAccountRecord {
    std::string name;
    int signinStatus = 1;        // what /login/zsLogin answers after a right password
    std::string signinMessage;   // its "message"
    std::string qq;              // QQ number bound to the account ("" = none)
    bool banned = false;         // publish and modify answer 3017
    std::string banReason;
    std::string banEnd;
};

struct CPictureRecord {
    std::string mime;
    std::string bytes;
};

struct CListingRecord {
    std::int64_t id = 0;
    std::string seller;
    std::string document;        // the listing's JSON text, UTF-8
    std::int64_t created = 0;    // seconds since 1970
    std::int64_t updated = 0;
};

class CStandinStore {
public:
    CStandinStore() = default;
    ~CStandinStore();
    CStandinStore(const CStandinStore&) = delete;
    CStandinStore& operator=(const CStandinStore&) = delete;

    // Opens (creating when needed) the database at path; ":memory:" for tests.
    bool Open(const std::string& path, std::string* why = nullptr);

    // Accounts. The password is kept only as a salted PBKDF2 hash.
    bool AddAccount(const CAccountRecord& account, const std::string& password);
    // The same with a hash made by HashPassword beforehand (seeding hashes in parallel).
    bool AddAccountWithHash(const CAccountRecord& account, const std::string& passwordHash);
    // Whether an account of that name exists, ignoring ASCII case: names are
    // unique that way (SELLER01 cannot be registered beside seller01).
    bool NameTaken(const std::string& name);
    std::optional<CAccountRecord> FindAccount(const std::string& name);
    std::optional<CAccountRecord> FindAccountByQq(const std::string& qq);
    // The account when name and password match; nothing otherwise (also for an
    // unknown name, after spending the same hashing time).
    std::optional<CAccountRecord> CheckPassword(const std::string& name, const std::string& password);
    std::int64_t CountAccounts();

    // Screenshots, under a random name.
    std::string AddPicture(const std::string& owner, const std::string& mime, const std::string& bytes);
    std::optional<CPictureRecord> FindPicture(const std::string& name);
    std::int64_t CountPictures();

    // Listings.
    std::int64_t AddListing(const std::string& seller, const std::string& document);
    std::optional<CListingRecord> FindListing(std::int64_t id);
    bool UpdateListing(std::int64_t id, const std::string& document);
    std::vector<CListingRecord> AllListings();

    // QQ web sign-in sessions: skey -> QQ number.
    std::string CreateSession(const std::string& qq);
    std::optional<std::string> FindSession(const std::string& skey);

private:
    bool Exec(const char* sql);

    std::mutex m_mutex;
    sqlite3* m_db = nullptr;
};

// Random bytes from OpenSSL as lower-case hex (2 * count characters).
std::string RandomHex(std::size_t count);
