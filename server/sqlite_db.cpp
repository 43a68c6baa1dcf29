/*
 * Runs SQL through statements prepared once per connection and then reused. Db::Prepare compiles a
 * query on first use and lends it out as a Stmt; the caller binds from index 1, steps, reads
 * columns from 0, and the Stmt's destructor makes the cached statement ready for the next caller.
 * Two live Stmts from the same literal on one connection would share one cursor, so their
 * lifetimes must not overlap. A failed prepare, bind or step is thrown as DbError with SQLite's
 * message.
 */
#include "server/sqlite_db.h"

#include <sqlite3.h>

namespace server::sql {
namespace {
[[noreturn]] void Fail(sqlite3* db, const char* what) {
    throw DbError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "no connection"));
}
}  // namespace

Stmt::~Stmt() {
    // Null after a move, so only the last holder resets the statement.
    if (s_) {
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
    }
}

Stmt& Stmt::Bind(int index, int64_t v) {
    if (sqlite3_bind_int64(s_, index, v) != SQLITE_OK) Fail(sqlite3_db_handle(s_), "bind");
    return *this;
}

Stmt& Stmt::Bind(int index, std::string_view v) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary may be bound and die before the
    // step.
    if (sqlite3_bind_text(s_, index, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        Fail(sqlite3_db_handle(s_), "bind");
    return *this;
}

Stmt& Stmt::BindNull(int index) {
    if (sqlite3_bind_null(s_, index) != SQLITE_OK) Fail(sqlite3_db_handle(s_), "bind");
    return *this;
}

bool Stmt::Step() {
    const int rc = sqlite3_step(s_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    Fail(sqlite3_db_handle(s_), "step");
}

void Stmt::Run() {
    while (Step()) {
    }
}

int64_t Stmt::Int(int column) const { return sqlite3_column_int64(s_, column); }

std::string Stmt::Text(int column) const {
    const auto* p = sqlite3_column_text(s_, column);
    // The length is asked for after the text, because fetching the text may convert the value and
    // change its byte count.
    return p ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(s_, column)))
             : std::string();
}

bool Stmt::IsNull(int column) const { return sqlite3_column_type(s_, column) == SQLITE_NULL; }

// Process-wide settings, once, before the first connection: connections are never shared
// between threads at the same time, and no global lock guards SQLite's memory statistics.
void ConfigureOnce() {
    static const bool done = [] {
        sqlite3_config(SQLITE_CONFIG_MULTITHREAD);
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return sqlite3_initialize() == SQLITE_OK;
    }();
    (void)done;
}

Db::Db(const std::string& path) {
    ConfigureOnce();
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        // A failed open usually still yields a handle. It holds the message and must be closed
        // here, as the destructor does not run when the constructor throws.
        std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw DbError("open " + path + ": " + message);
    }
    sqlite3_busy_timeout(db_, 5000);
    sqlite3_extended_result_codes(db_, 1);
}

Db::~Db() {
    // Statements go first: sqlite3_close refuses a connection that still has some.
    for (auto& [_, s] : cache_) sqlite3_finalize(s);
    sqlite3_close(db_);
}

Stmt Db::Prepare(const char* sql) {
    auto it = cache_.find(sql);
    if (it == cache_.end()) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) Fail(db_, "prepare");
        it = cache_.emplace(sql, s).first;
    }
    return Stmt(it->second);
}

void Db::Exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "exec";
        sqlite3_free(error);
        throw DbError(message);
    }
}

int64_t Db::LastInsertId() const { return sqlite3_last_insert_rowid(db_); }
int Db::Changes() const { return sqlite3_changes(db_); }

Transaction::Transaction(Db& db) : db_(db) { db_.Prepare("BEGIN IMMEDIATE").Run(); }

Transaction::~Transaction() {
    if (!done_) {
        try {
            db_.Prepare("ROLLBACK").Run();
        } catch (...) {
        }
    }
}

void Transaction::Commit() {
    db_.Prepare("COMMIT").Run();
    // Reached only when COMMIT succeeded; if it throws, the destructor still rolls back.
    done_ = true;
}

}  // namespace server::sql
