// A thin layer over one SQLite connection: prepared statements only (cached per connection),
// bound values, rows read by column. Errors throw DbError, which the storage turns into a
// refused request; no SQL text or database message ever reaches an answer.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace server::sql {

struct DbError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One prepared statement in use; reset and unbound when it goes out of scope.
class Stmt {
public:
    explicit Stmt(sqlite3_stmt* s) : s_(s) {}
    Stmt(Stmt&& o) noexcept : s_(o.s_) { o.s_ = nullptr; }
    Stmt(const Stmt&) = delete;
    ~Stmt();

    Stmt& Bind(int index, int64_t v);
    Stmt& Bind(int index, std::string_view v);
    Stmt& BindNull(int index);
    bool Step();  // true while a row is there
    void Run();   // steps to the end
    int64_t Int(int column) const;
    std::string Text(int column) const;
    bool IsNull(int column) const;

private:
    sqlite3_stmt* s_;
};

class Db {
public:
    explicit Db(const std::string& path);
    ~Db();
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    // The cached statement for `sql` (a string literal: cached by its address).
    Stmt Prepare(const char* sql);
    void Exec(const char* sql);  // schema and pragmas only: never with outside values
    int64_t LastInsertId() const;
    int Changes() const;

private:
    sqlite3* db_ = nullptr;
    std::unordered_map<const char*, sqlite3_stmt*> cache_;
};

// BEGIN IMMEDIATE ... COMMIT, rolled back when an exception leaves the scope.
class Transaction {
public:
    explicit Transaction(Db& db);
    ~Transaction();
    void Commit();

private:
    Db& db_;
    bool done_ = false;
};

}  // namespace server::sql
