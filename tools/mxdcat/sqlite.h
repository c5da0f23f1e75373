// A thin hold on SQLite: one connection, its prepared statements, and
// every failure as one exception that says what SQLite said.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace mxdcat {

// What SQLite reported, with its result code (SQLITE_NOTADB, SQLITE_BUSY, ...).
class SqliteError : public std::runtime_error {
 public:
  SqliteError(int code, const std::string& what) : std::runtime_error(what), code_(code) {}
  int code() const { return code_; }
  // The file is no database or a damaged one.
  bool damaged() const { return (code_ & 0xff) == SQLITE_NOTADB || (code_ & 0xff) == SQLITE_CORRUPT; }

 private:
  int code_;
};

class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql);
  ~Statement();
  Statement(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  Statement& operator=(Statement&&) = delete;

  // Parameters count from 1, as SQLite's do.
  Statement& bind(int i, std::int64_t v);
  Statement& bind(int i, double v);
  Statement& bind(int i, std::string_view text);
  Statement& bind_blob(int i, std::string_view bytes);
  Statement& bind_null(int i);
  Statement& bind(int i, const std::optional<double>& v) { return v ? bind(i, *v) : bind_null(i); }

  // A row is there to read; false at the end (the statement is then reset).
  bool step();
  // Runs a statement that gives no row, and resets it for the next values.
  void run();

  // Columns count from 0.
  bool is_null(int i) const;
  std::int64_t integer(int i) const;
  double real(int i) const;
  std::string text(int i) const;  // also a blob's bytes

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

class Sqlite {
 public:
  // sqlite3_open_v2 with `flags`, for one thread (no mutex of SQLite's);
  // throws SqliteError.
  Sqlite(const std::string& path, int flags);
  ~Sqlite();
  Sqlite(const Sqlite&) = delete;
  Sqlite& operator=(const Sqlite&) = delete;

  sqlite3* get() const { return db_; }
  void exec(std::string_view sql);
  Statement prepare(std::string_view sql) const { return Statement(db_, sql); }
  // The first column of the first row of `sql`, as an integer.
  std::int64_t integer(std::string_view sql);

 private:
  sqlite3* db_ = nullptr;
};

[[noreturn]] void throw_sqlite(sqlite3* db, int code);

// Runs `sql` once (a BEGIN at its start, a ROLLBACK when it is left by an
// exception).
class Transaction {
 public:
  explicit Transaction(Sqlite& db, const char* begin = "BEGIN IMMEDIATE");
  ~Transaction();
  void commit();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

 private:
  Sqlite& db_;
  bool open_ = true;
};

}  // namespace mxdcat
