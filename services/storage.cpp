/*
 * Keeps accounts, pictures, listings and sessions in SQLite through one shared connection. A
 * typical method takes m_mutex, prepares a CStatement, binds its values, steps it and copies the
 * result out. Locals are destroyed in reverse order, so the statement is finalised before the lock
 * is released. Open has to succeed before the other methods are of use, since it creates the
 * tables they query. Failures reach the caller as false, 0, an empty string or nullopt.
 */
#include "storage.h"

#include <openssl/rand.h>
#include <sqlite3.h>

#include <ctime>

#include "password_hash.h"

namespace {

// One prepared statement, finalised on every path.
class CStatement {
public:
    // Compiles only the first statement in sql. When that fails m_stmt stays null, which Step
    // later turns into an error.
    CStatement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr); }
    ~CStatement() { sqlite3_finalize(m_stmt); }
    // A copy would finalise the same handle a second time.
    CStatement(const CStatement&) = delete;
    CStatement& operator=(const CStatement&) = delete;

    bool Ok() const { return m_stmt != nullptr; }
    // Parameter indexes start at 1. SQLITE_TRANSIENT makes SQLite take its own copy, so
    // temporaries may be passed, and the explicit size keeps embedded zero bytes. An empty string
    // is bound as '' and not as NULL, which the NOT NULL columns need.
    CStatement& Bind(int index, const std::string& text) {
        sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    CStatement& BindBlob(int index, const std::string& bytes) {
        sqlite3_bind_blob(m_stmt, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        return *this;
    }
    CStatement& Bind(int index, std::int64_t value) {
        sqlite3_bind_int64(m_stmt, index, value);
        return *this;
    }
    // Gives SQLITE_ROW while there is a row to read and SQLITE_DONE at the end. A statement that
    // did not compile gives SQLITE_ERROR, so callers that test for either of those take their
    // failure path.
    int Step() { return m_stmt ? sqlite3_step(m_stmt) : SQLITE_ERROR; }
    // Columns count from 0, unlike the parameters of Bind. The pointer is fetched before the size,
    // the order SQLite asks for, and the bytes are copied because the pointer dies with the next
    // step or finalise. A NULL or zero-length blob has a null pointer and becomes an empty string.
    std::string Text(int column) const {
        const void* data = sqlite3_column_blob(m_stmt, column);
        int size = sqlite3_column_bytes(m_stmt, column);
        return data ? std::string(static_cast<const char*>(data), static_cast<std::size_t>(size)) : std::string();
    }
    std::int64_t Int(int column) const { return sqlite3_column_int64(m_stmt, column); }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

// IF NOT EXISTS lets this run at every Open, but it leaves an existing table as it is: a column
// added here does not reach older databases. The NOCASE index makes the insert itself refuse a
// name that differs only in case. AUTOINCREMENT ids start at 1, which leaves 0 free to mean
// failure in AddListing.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS accounts (
    name TEXT PRIMARY KEY,
    password_hash TEXT NOT NULL,
    signin_status INTEGER NOT NULL DEFAULT 1,
    signin_message TEXT NOT NULL DEFAULT '',
    qq TEXT NOT NULL DEFAULT '',
    banned INTEGER NOT NULL DEFAULT 0,
    ban_reason TEXT NOT NULL DEFAULT '',
    ban_end TEXT NOT NULL DEFAULT ''
);
CREATE UNIQUE INDEX IF NOT EXISTS accounts_name_nocase ON accounts (name COLLATE NOCASE);
CREATE TABLE IF NOT EXISTS pictures (
    name TEXT PRIMARY KEY,
    owner TEXT NOT NULL,
    mime TEXT NOT NULL,
    bytes BLOB NOT NULL,
    created INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS listings (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    seller TEXT NOT NULL,
    document TEXT NOT NULL,
    created INTEGER NOT NULL,
    updated INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS qq_sessions (
    skey TEXT PRIMARY KEY,
    qq TEXT NOT NULL,
    created INTEGER NOT NULL
);
)sql";

// The order is tied to the indexes 0 to 6 in ReadAccount, and CheckPassword reads the hash it
// appends as column 7. Adding a column here means changing both.
constexpr const char* kAccountColumns =
    "name, signin_status, signin_message, qq, banned, ban_reason, ban_end";

// Valid only after Step has returned SQLITE_ROW on a query that starts with kAccountColumns.
CAccountRecord ReadAccount(const CStatement& row) {
    CAccountRecord account;
    account.name = row.Text(0);
    account.signinStatus = static_cast<int>(row.Int(1));
    account.signinMessage = row.Text(2);
    account.qq = row.Text(3);
    account.banned = row.Int(4) != 0;
    account.banReason = row.Text(5);
    account.banEnd = row.Text(6);
    return account;
}

std::int64_t Now() { return static_cast<std::int64_t>(std::time(nullptr)); }

}  // namespace

// Each byte becomes two digits, high half first: 0xA7 gives 10 and 7, so "a7". A count of 16
// yields 32 characters.
std::string RandomHex(std::size_t count) {
    std::string bytes(count, '\0');
    // An empty result marks failure; AddPicture and CreateSession check for it before they store
    // anything.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1) return {};
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// SQLite refuses to close a connection with open statements; none remain, as each CStatement ends
// with the method that made it.
CStandinStore::~CStandinStore() {
    if (m_db) sqlite3_close(m_db);
}

// Expects the caller to hold m_mutex, which is not recursive, so locking here would deadlock Open.
// The message is freed unread because Open takes its text from sqlite3_errmsg. Unlike CStatement,
// it runs every statement in the string, as kSchema needs.
bool CStandinStore::Exec(const char* sql) {
    char* error = nullptr;
    int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &error);
    sqlite3_free(error);
    return rc == SQLITE_OK;
}

bool CStandinStore::Open(const std::string& path, std::string* why) {
    std::lock_guard lock(m_mutex);
    if (m_db) {
        sqlite3_close(m_db);
        m_db = nullptr;
    }
    // NOMUTEX turns off SQLite's own locking of the connection, so every use of m_db must stay
    // under m_mutex.
    if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails. It holds the message, so it
        // is read first and closed afterwards.
        if (why) *why = m_db ? sqlite3_errmsg(m_db) : "cannot open the database";
        if (m_db) sqlite3_close(m_db);
        m_db = nullptr;
        return false;
    }
    // Waits up to 2000 ms for a lock held by another connection before a statement fails as busy.
    sqlite3_busy_timeout(m_db, 2000);
    // Every request thread writes through this one connection, one statement
    // at a time. With the default rollback journal each of those commits
    // waits for the disk twice; with a write-ahead log a commit is an append
    // and the disk is synced at checkpoints, still safe against a crash of
    // the process (a power cut may lose the last commits, not the database).
    if (path != ":memory:" && (!Exec("PRAGMA journal_mode = WAL;") || !Exec("PRAGMA synchronous = NORMAL;"))) {
        if (why) *why = sqlite3_errmsg(m_db);
        return false;
    }
    if (!Exec("PRAGMA foreign_keys = ON;") || !Exec(kSchema)) {
        if (why) *why = sqlite3_errmsg(m_db);
        return false;
    }
    return true;
}

bool CStandinStore::AddAccount(const CAccountRecord& account, const std::string& password) {
    // The hash is made before AddAccountWithHash takes the lock, so other threads need not wait
    // for it.
    return AddAccountWithHash(account, HashPassword(password));
}

bool CStandinStore::AddAccountWithHash(const CAccountRecord& account, const std::string& hash) {
    if (hash.empty()) return false;
    std::lock_guard lock(m_mutex);
    CStatement stmt(m_db,
                    "INSERT INTO accounts (name, password_hash, signin_status, signin_message, qq, banned, "
                    "ban_reason, ban_end) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    stmt.Bind(1, account.name).Bind(2, hash).Bind(3, std::int64_t{account.signinStatus});
    stmt.Bind(4, account.signinMessage).Bind(5, account.qq).Bind(6, std::int64_t{account.banned ? 1 : 0});
    stmt.Bind(7, account.banReason).Bind(8, account.banEnd);
    // An insert returns no rows, so success is SQLITE_DONE. A name already present, even in other
    // case, breaks a unique constraint and gives false.
    return stmt.Step() == SQLITE_DONE;
}

// A false answer reserves nothing, since the lock is gone on return. Another thread may insert the
// name first, and then the unique index decides.
bool CStandinStore::NameTaken(const std::string& name) {
    std::lock_guard lock(m_mutex);
    CStatement stmt(m_db, "SELECT 1 FROM accounts WHERE name = ? COLLATE NOCASE LIMIT 1");
    stmt.Bind(1, name);
    return stmt.Step() == SQLITE_ROW;
}

// Matches the exact case, unlike NameTaken: with seller01 stored, SELLER01 is taken but not found
// here.
std::optional<CAccountRecord> CStandinStore::FindAccount(const std::string& name) {
    std::lock_guard lock(m_mutex);
    CStatement stmt(m_db, (std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE name = ?").c_str());
    stmt.Bind(1, name);
    if (stmt.Step() != SQLITE_ROW) return std::nullopt;
    return ReadAccount(stmt);
}

std::optional<CAccountRecord> CStandinStore::FindAccountByQq(const std::string& qq) {
    // Accounts without a number store '', so an empty search would return one of those.
    if (qq.empty()) return std::nullopt;
    std::lock_guard lock(m_mutex);
    // Several accounts may share a number; ordering by name makes the choice the same each time.
    CStatement stmt(m_db, (std::string("SELECT ") + kAccountColumns +
                           " FROM accounts WHERE qq = ? ORDER BY name LIMIT 1").c_str());
    stmt.Bind(1, qq);
    if (stmt.Step() != SQLITE_ROW) return std::nullopt;
    return ReadAccount(stmt);
}

std::optional<CAccountRecord> CStandinStore::CheckPassword(const std::string& name, const std::string& password) {
    std::string stored;
    std::optional<CAccountRecord> account;
    {
        // The lock covers only the read. The record and hash are copied out so that the slow
        // verification below does not block the other threads.
        std::lock_guard lock(m_mutex);
        CStatement stmt(m_db, (std::string("SELECT ") + kAccountColumns +
                               ", password_hash FROM accounts WHERE name = ?").c_str());
        stmt.Bind(1, name);
        if (stmt.Step() == SQLITE_ROW) {
            account = ReadAccount(stmt);
            stored = stmt.Text(7);
        }
    }
    if (!account) {
        // Spend the hashing time anyway, so that a wrong name and a wrong
        // password cannot be told apart by how long the answer takes.
        VerifyPassword(password, HashPassword("unknown account"));
        return std::nullopt;
    }
    if (!VerifyPassword(password, stored)) return std::nullopt;
    return account;
}

std::int64_t CStandinStore::CountAccounts() {
    std::lock_guard lock(m_mutex);
    CStatement stmt(m_db, "SELECT COUNT(*) FROM accounts");
    return stmt.Step() == SQLITE_ROW ? stmt.Int(0) : 0;
}

std::string CStandinStore::AddPicture(const std::string& owner, const std::string& mime,
                                      const std::string& bytes) {
    // The name is the primary key, so a repeated one would make the insert fail and not replace a
    // picture.
    std::string name = RandomHex(16);
    if (name.empty()) return {};
    std::lock_guard lock(m_mutex);
    CStatement stmt(m_db, "INSERT INTO pictures (name, owner, mime, bytes, created) VALUES (?, ?, ?, ?, ?)");
    stmt.Bind(1, name).Bind(2, owner).Bind(3, mime).BindBlob(4, bytes).Bind(5, Now());
    return stmt.Step() == SQLITE_DONE ? name : std::string();
}

std::int64_t CStandinStore::CountPictures() {
    std::lock_guard lock(m_mutex);
    CStatement stmt(m_db, "SELECT COUNT(*) FROM pictures");
    return stmt.Step() == SQLITE_ROW ? stmt.Int(0) : 0;
}

std::optional<CPictureRecord> CStandinStore::FindPicture(const std::string& name) {
    std::lock_guard lock(m_mutex);
    CStatement stmt(m_db, "SELECT mime, bytes FROM pictures WHERE name = ?");
    stmt.Bind(1, name);
    if (stmt.Step() != SQLITE_ROW) return std::nullopt;
    return CPictureRecord{stmt.Text(0), stmt.Text(1)};
}

std::int64_t CStandinStore::AddListing(const std::string& seller, const std::string& document) {
    std::lock_guard lock(m_mutex);
    CStatement stmt(m_db, "INSERT INTO listings (seller, document, created, updated) VALUES (?, ?, ?, ?)");
    std::int64_t now = Now();
    stmt.Bind(1, seller).Bind(2, document).Bind(3, now).Bind(4, now);
    if (stmt.Step() != SQLITE_DONE) return 0;
    // The last row id belongs to the connection, so it must be read under the same lock as the
    // insert; otherwise another thread's listing could supply it.
    return sqlite3_last_insert_rowid(m_db);
}

std::optional<CListingRecord> CStandinStore::FindListing(std::int64_t id) {
    std::lock_guard lock(m_mutex);
    CStatement stmt(m_db, "SELECT id, seller, document, created, updated FROM listings WHERE id = ?");
    stmt.Bind(1, id);
    if (stmt.Step() != SQLITE_ROW) return std::nullopt;
    return CListingRecord{stmt.Int(0), stmt.Text(1), stmt.Text(2), stmt.Int(3), stmt.Int(4)};
}

bool CStandinStore::UpdateListing(std::int64_t id, const std::string& document) {
    std::lock_guard lock(m_mutex);
    CStatement stmt(m_db, "UPDATE listings SET document = ?, updated = ? WHERE id = ?");
    stmt.Bind(1, document).Bind(2, Now()).Bind(3, id);
    // An UPDATE that matches no row also ends in SQLITE_DONE. The change count tells an unknown
    // id, with 0 changes, from a stored one, with 1.
    return stmt.Step() == SQLITE_DONE && sqlite3_changes(m_db) == 1;
}

std::vector<CListingRecord> CStandinStore::AllListings() {
    std::lock_guard lock(m_mutex);
    std::vector<CListingRecord> out;
    // Ids only grow, so descending order puts the newest listing first.
    CStatement stmt(m_db, "SELECT id, seller, document, created, updated FROM listings ORDER BY id DESC");
    while (stmt.Step() == SQLITE_ROW) out.push_back({stmt.Int(0), stmt.Text(1), stmt.Text(2), stmt.Int(3), stmt.Int(4)});
    return out;
}

// Each call adds a new row, so earlier keys for the same number keep working.
std::string CStandinStore::CreateSession(const std::string& qq) {
    std::string skey = RandomHex(16);
    if (skey.empty()) return {};
    std::lock_guard lock(m_mutex);
    CStatement stmt(m_db, "INSERT INTO qq_sessions (skey, qq, created) VALUES (?, ?, ?)");
    stmt.Bind(1, skey).Bind(2, qq).Bind(3, Now());
    return stmt.Step() == SQLITE_DONE ? skey : std::string();
}

std::optional<std::string> CStandinStore::FindSession(const std::string& skey) {
    if (skey.empty()) return std::nullopt;
    std::lock_guard lock(m_mutex);
    CStatement stmt(m_db, "SELECT qq FROM qq_sessions WHERE skey = ?");
    stmt.Bind(1, skey);
    if (stmt.Step() != SQLITE_ROW) return std::nullopt;
    return stmt.Text(0);
}
