/*
 * Wraps SQLite handles so that every failure becomes a DbError. Connection owns the database
 * handle and a companion object, and it records the first report that the file is damaged;
 * Statement runs through its Connection and passes every error to Connection::fail. Once the
 * connection is damaged, Statement::step refuses to run any statement that would write.
 * Transaction pairs BEGIN with either COMMIT or a rollback when it is destroyed.
 */
#include "db/sqlite.h"

#include "platform/utf8.h"

namespace solvane::db {
namespace {

const char* type_name(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "Integer";
    case SQLITE_FLOAT: return "Real";
    case SQLITE_TEXT: return "Text";
    case SQLITE_BLOB: return "Blob";
    // SQLITE_NULL and any unknown code both come here.
    default: return "Null";
  }
}

}  // namespace

// ---- Connection ----

Connection Connection::open(const std::filesystem::path& file) {
  Connection c;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(file.c_str(), &c.db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open can still hand back a handle, so its detailed message is used; when c is
    // destroyed during the throw, close() releases that handle.
    std::string msg = c.db_ ? sqlite3_errmsg(c.db_) : sqlite3_errstr(rc);
    throw DbError(rc, msg);
  }
  // Makes later error codes extended, so is_damage_code masks them with 0xff: SQLITE_CORRUPT_VTAB
  // (267) becomes 11, which is SQLITE_CORRUPT.
  sqlite3_extended_result_codes(c.db_, 1);
  return c;
}

Connection& Connection::operator=(Connection&& o) noexcept {
  if (this != &o) {
    // Releases this connection's own handle and companion before it takes over the other's.
    close();
    db_ = o.db_;
    o.db_ = nullptr;
    damage_ = std::move(o.damage_);
    companion_ = std::move(o.companion_);
  }
  return *this;
}

Connection::~Connection() { close(); }

void Connection::close() noexcept {
  if (db_) {
    // A statement left unfinished keeps the handle open after the close: its commit must no
    // longer call into the companion, which goes now.
    sqlite3_wal_hook(db_, nullptr, nullptr);
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
  companion_.reset();
}

void Connection::fail(int rc) const {
  std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
  if (is_damage_code(rc)) {
    // Only the first damage report is kept, and later ones repeat it; damage_ is mutable so that
    // this const method can set it.
    if (!damage_) damage_ = message;
    message = damage_text();
  }
  throw DbError(rc, message);
}

std::string Connection::damage_text() const {
  if (!damage_) return {};
  std::string text = std::string(DAMAGED_LIBRARY) + " (" + *damage_ + "), so changes can no longer be saved.";
  const char* file = db_ ? sqlite3_db_filename(db_, "main") : nullptr;
  // An in-memory or temporary database reports no file name, so the message gives no advice about
  // backups.
  if (!file || !*file) return text;
  const std::filesystem::path library(file);
  const std::filesystem::path backups = library.parent_path() / "backups";
  return text + " Quit SOLVANE, then put the newest daily backup from " + path_text(backups) + " in place of " +
         path_text(library) + " (and delete " + path_text(library.filename()) + "-wal beside it, if there is one).";
}

void Connection::busy_timeout(int ms) {
  const int rc = sqlite3_busy_timeout(db_, ms);
  if (rc != SQLITE_OK) fail(rc);
}

void Connection::exec(std::string_view sql) {
  const std::string text(sql);
  const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, nullptr);
  // sqlite3_exec returns only the primary code, so the extended one is read from the handle.
  if (rc != SQLITE_OK) fail(sqlite3_extended_errcode(db_));
}

std::int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }
std::int64_t Connection::total_changes() const { return sqlite3_total_changes64(db_); }

bool Connection::in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }

// ---- Statement ----

Statement::Statement(Connection& conn, std::string_view sql) : conn_(&conn) {
  // Passing the size means sql does not need a terminating NUL.
  const int rc = sqlite3_prepare_v2(conn.raw(), sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    // This throws, so a failed construction leaves no statement to finalize.
    conn.fail(rc);
  }
}

Statement::Statement(Statement&& o) noexcept : conn_(o.conn_), stmt_(o.stmt_) { o.stmt_ = nullptr; }

Statement::~Statement() {
  if (stmt_) sqlite3_finalize(stmt_);
}

void Statement::fail(int rc) const { conn_->fail(rc); }

Statement& Statement::bind(int index, std::int64_t v) {
  if (int rc = sqlite3_bind_int64(stmt_, index, v); rc != SQLITE_OK) fail(rc);
  return *this;
}
Statement& Statement::bind(int index, double v) {
  if (int rc = sqlite3_bind_double(stmt_, index, v); rc != SQLITE_OK) fail(rc);
  return *this;
}
Statement& Statement::bind(int index, std::string_view v) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so v may go away once bind returns.
  if (int rc = sqlite3_bind_text(stmt_, index, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT); rc != SQLITE_OK)
    fail(rc);
  return *this;
}
Statement& Statement::bind(int index, std::nullptr_t) {
  if (int rc = sqlite3_bind_null(stmt_, index); rc != SQLITE_OK) fail(rc);
  return *this;
}

bool Statement::step() {
  // A damaged file is not written to any more; SQLite's own first report is repeated.
  if (conn_->damaged() && !sqlite3_stmt_readonly(stmt_)) throw DbError(SQLITE_CORRUPT, conn_->damage_text());
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  fail(sqlite3_extended_errcode(conn_->raw()));
}

void Statement::run() {
  while (step()) {
  }
}

void Statement::reset() {
  // The result is ignored: sqlite3_reset only repeats the last step's error, which step has
  // already thrown.
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

int Statement::column_count() const { return sqlite3_column_count(stmt_); }
int Statement::column_type(int col) const { return sqlite3_column_type(stmt_, col); }
const char* Statement::column_name(int col) const {
  const char* n = sqlite3_column_name(stmt_, col);
  return n ? n : "";
}

ColumnValue Statement::value(int col) const {
  ColumnValue v;
  v.type = sqlite3_column_type(stmt_, col);
  switch (v.type) {
    case SQLITE_INTEGER: v.integer = sqlite3_column_int64(stmt_, col); break;
    case SQLITE_FLOAT: v.real = sqlite3_column_double(stmt_, col); break;
    case SQLITE_TEXT: {
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
      // A null pointer is read as an empty text of the reported length.
      v.text = std::string_view(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(stmt_, col)));
      break;
    }
    default: break;
  }
  return v;
}

std::optional<std::string> Statement::get_raw_text(int col) const {
  // Any other type is converted to text by SQLite, so an integer 42 comes back as "42".
  if (column_type(col) == SQLITE_NULL) return std::nullopt;
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
  const int n = sqlite3_column_bytes(stmt_, col);
  return std::string(p ? p : "", static_cast<size_t>(n));
}

// ---- Typed reads ----

void throw_column_type_error(int type, int col, const char* name) {
  throw DbError(SQLITE_MISUSE, std::string("Invalid column type ") + type_name(type) +
                                   " at index: " + std::to_string(col) + ", name: " + name);
}

void throw_utf8_error(int col, const char* name) {
  throw DbError(SQLITE_MISUSE, "Invalid UTF-8 text at index: " + std::to_string(col) + ", name: " + name);
}

// ---- Transaction ----

Transaction::Transaction(Connection& conn) : conn_(conn) { conn_.exec("BEGIN DEFERRED"); }

Transaction::~Transaction() {
  // in_transaction is checked because a failed statement may already have ended the transaction;
  // errors are ignored inside the destructor.
  if (open_ && conn_.in_transaction()) sqlite3_exec(conn_.raw(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit() {
  conn_.exec("COMMIT");
  // This is cleared only after COMMIT succeeds, so a failed commit is still rolled back by the
  // destructor.
  open_ = false;
}

}  // namespace solvane::db
