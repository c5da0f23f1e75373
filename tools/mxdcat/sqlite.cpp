/*
 * Wraps SQLite's C calls so that failures in opening, preparing, binding, stepping and executing
 * arrive as SqliteError. Statement and Transaction borrow the connection that Sqlite owns and must
 * be gone before it: sqlite3_close refuses to close while statements are left. A statement is
 * bound, stepped to its end, which resets it, and can then be bound again.
 */
#include "sqlite.h"

#include <utility>

namespace mxdcat {

// Without a connection only the bare code can be explained; with one, its message and extended
// code are preferred.
void throw_sqlite(sqlite3* db, int code) {
  const char* message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
  const int extended = db != nullptr ? sqlite3_extended_errcode(db) : code;
  throw SqliteError(extended != 0 ? extended : code, message != nullptr ? message : sqlite3_errstr(code));
}

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
  if (rc != SQLITE_OK) throw_sqlite(db, rc);
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

// The source is left with a null statement, which sqlite3_finalize ignores, so only one of the two
// frees it.
Statement::Statement(Statement&& other) noexcept : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)) {}

Statement& Statement::bind(int i, std::int64_t v) {
  if (const int rc = sqlite3_bind_int64(stmt_, i, v); rc != SQLITE_OK) throw_sqlite(db_, rc);
  return *this;
}
Statement& Statement::bind(int i, double v) {
  if (const int rc = sqlite3_bind_double(stmt_, i, v); rc != SQLITE_OK) throw_sqlite(db_, rc);
  return *this;
}
Statement& Statement::bind(int i, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's buffer may go right after the
  // call.
  const int rc = sqlite3_bind_text64(stmt_, i, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  if (rc != SQLITE_OK) throw_sqlite(db_, rc);
  return *this;
}
Statement& Statement::bind_blob(int i, std::string_view bytes) {
  const int rc = sqlite3_bind_blob64(stmt_, i, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) throw_sqlite(db_, rc);
  return *this;
}
Statement& Statement::bind_null(int i) {
  if (const int rc = sqlite3_bind_null(stmt_, i); rc != SQLITE_OK) throw_sqlite(db_, rc);
  return *this;
}

bool Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  // Reset on failure as well as at the end, so the statement can be used again.
  sqlite3_reset(stmt_);
  if (rc != SQLITE_DONE) throw_sqlite(db_, rc);
  return false;
}

void Statement::run() {
  while (step()) {
  }
  // A reset keeps the bound values, so they are cleared separately.
  sqlite3_clear_bindings(stmt_);
}

bool Statement::is_null(int i) const { return sqlite3_column_type(stmt_, i) == SQLITE_NULL; }
std::int64_t Statement::integer(int i) const { return sqlite3_column_int64(stmt_, i); }
double Statement::real(int i) const { return sqlite3_column_double(stmt_, i); }
std::string Statement::text(int i) const {
  const void* bytes = sqlite3_column_blob(stmt_, i);
  const int n = sqlite3_column_bytes(stmt_, i);
  // A NULL or an empty blob gives a null pointer.
  return bytes != nullptr ? std::string(static_cast<const char*>(bytes), static_cast<std::size_t>(n)) : std::string();
}

Sqlite::Sqlite(const std::string& path, int flags) {
  // Each connection serves one thread: SQLite's lock around every call is not needed.
  const int rc = sqlite3_open_v2(path.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // Copies the message before closing, since it belongs to the connection. The destructor does
    // not run when a constructor throws.
    SqliteError e(rc, db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
    sqlite3_close(db_);
    throw e;
  }
  sqlite3_extended_result_codes(db_, 1);
}

Sqlite::~Sqlite() { sqlite3_close(db_); }

void Sqlite::exec(std::string_view sql) {
  const std::string text(sql);
  const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) throw_sqlite(db_, rc);
}

std::int64_t Sqlite::integer(std::string_view sql) {
  Statement s = prepare(sql);
  const std::int64_t v = s.step() ? s.integer(0) : 0;
  while (s.step()) {
  }
  return v;
}

Transaction::Transaction(Sqlite& db, const char* begin) : db_(db) { db_.exec(begin); }

Transaction::~Transaction() {
  // Calls SQLite directly because exec may throw, which a destructor must not.
  if (open_) sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit() {
  db_.exec("COMMIT");
  // Reached only when COMMIT succeeded; after a failed one the destructor still rolls back.
  open_ = false;
}

}  // namespace mxdcat
