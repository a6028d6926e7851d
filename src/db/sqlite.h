#pragma once
// A thin RAII wrapper over the SQLite C API. Failures throw DbError carrying SQLite's own
// message (sqlite3_errmsg) or a column-type/encoding text, plus the result code.
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/utf8.h"

namespace solvane::db {

struct DbError : std::runtime_error {
  DbError(int code, const std::string& message) : std::runtime_error(message), code(code) {}
  int code;  // extended result code (SQLITE_MISUSE for column-type and encoding errors)
  int primary() const { return code & 0xff; }
};

class Connection;

// The start of every message about a damaged library file.
inline constexpr std::string_view DAMAGED_LIBRARY = "The library file is damaged";

// Whether a result code says that the database file is damaged or is not a database.
inline bool is_damage_code(int code) { return (code & 0xff) == SQLITE_CORRUPT || (code & 0xff) == SQLITE_NOTADB; }

// One column value as SQLite stores it: the integer, the real or the text's bytes, by its type
// (a blob's bytes are not kept).
struct ColumnValue {
  int type = SQLITE_NULL;  // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB, SQLITE_NULL
  std::int64_t integer = 0;
  double real = 0;
  std::string_view text;
};

[[noreturn]] void throw_column_type_error(int type, int col, const char* name);
[[noreturn]] void throw_utf8_error(int col, const char* name);

// The typed column reads shared by statements and buffered rows (Source gives value(col) and
// column_name(col)). A NULL or another storage type where none is allowed, or text that is not
// UTF-8, throws DbError naming the column.
template <class Source>
class ColumnReads {
 public:
  std::int64_t get_i64(int col) const {
    const ColumnValue v = self().value(col);
    if (v.type != SQLITE_INTEGER) throw_column_type_error(v.type, col, self().column_name(col));
    return v.integer;
  }
  std::optional<std::int64_t> get_opt_i64(int col) const {
    const ColumnValue v = self().value(col);
    if (v.type == SQLITE_NULL) return std::nullopt;
    if (v.type != SQLITE_INTEGER) throw_column_type_error(v.type, col, self().column_name(col));
    return v.integer;
  }
  // Integers read as reals.
  double get_f64(int col) const { return real_of(self().value(col), col); }
  std::optional<double> get_opt_f64(int col) const {
    const ColumnValue v = self().value(col);
    if (v.type == SQLITE_NULL) return std::nullopt;
    return real_of(v, col);
  }
  std::string get_text(int col) const { return std::string(text_of(self().value(col), col)); }
  std::optional<std::string> get_opt_text(int col) const {
    const ColumnValue v = self().value(col);
    if (v.type == SQLITE_NULL) return std::nullopt;
    return std::string(text_of(v, col));
  }

 private:
  const Source& self() const { return static_cast<const Source&>(*this); }
  double real_of(const ColumnValue& v, int col) const {
    if (v.type == SQLITE_INTEGER) return static_cast<double>(v.integer);
    if (v.type != SQLITE_FLOAT) throw_column_type_error(v.type, col, self().column_name(col));
    return v.real;
  }
  std::string_view text_of(const ColumnValue& v, int col) const;
};

template <class Source>
std::string_view ColumnReads<Source>::text_of(const ColumnValue& v, int col) const {
  if (v.type != SQLITE_TEXT) throw_column_type_error(v.type, col, self().column_name(col));
  if (!is_valid_utf8(v.text)) throw_utf8_error(col, self().column_name(col));
  return v.text;
}

class Statement : public ColumnReads<Statement> {
 public:
  Statement(Connection& conn, std::string_view sql);
  Statement(Statement&& o) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Parameters are numbered from 1, as ?1, ?2 ... in the SQL text.
  Statement& bind(int index, std::int64_t v);
  Statement& bind(int index, int v) { return bind(index, static_cast<std::int64_t>(v)); }
  Statement& bind(int index, double v);
  Statement& bind(int index, std::string_view v);
  Statement& bind(int index, const char* v) { return bind(index, std::string_view(v)); }
  Statement& bind(int index, const std::string& v) { return bind(index, std::string_view(v)); }
  Statement& bind(int index, std::nullptr_t);
  template <class T>
  Statement& bind(int index, const std::optional<T>& v) {
    return v ? bind(index, *v) : bind(index, nullptr);
  }

  // Advances to the next row: true when a row is there, false when done.
  bool step();
  // Runs a statement that returns no rows (or ignores them) to its end.
  void run();
  // Resets to the start and clears every binding, ready to run again.
  void reset();

  int column_count() const;
  int column_type(int col) const;  // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB, SQLITE_NULL
  const char* column_name(int col) const;
  // The value of the current row's column, valid until the statement steps or resets.
  ColumnValue value(int col) const;

  // Typed column reads: get_i64, get_opt_i64, get_f64, get_opt_f64, get_text, get_opt_text.
  // Raw bytes of a text column without any check (NULL gives nullopt).
  std::optional<std::string> get_raw_text(int col) const;

  sqlite3_stmt* raw() const { return stmt_; }

 private:
  [[noreturn]] void fail(int rc) const;
  Connection* conn_;
  sqlite3_stmt* stmt_ = nullptr;
};

class Connection {
 public:
  Connection() = default;
  // Opens read-write, creating the file, with URI names, without SQLite's per-connection
  // mutex and with extended result codes.
  static Connection open(const std::filesystem::path& file);
  Connection(Connection&& o) noexcept : db_(o.db_), damage_(std::move(o.damage_)), companion_(std::move(o.companion_)) {
    o.db_ = nullptr;
  }
  Connection& operator=(Connection&& o) noexcept;
  Connection(const Connection&) = delete;
  ~Connection();

  void busy_timeout(int ms);
  // Executes a batch of statements, ignoring any rows.
  void exec(std::string_view sql);
  Statement prepare(std::string_view sql) { return Statement(*this, sql); }
  std::int64_t last_insert_rowid() const;
  // Rows inserted, changed or deleted through this connection since it was opened.
  std::int64_t total_changes() const;
  bool in_transaction() const;

  sqlite3* raw() const { return db_; }
  // Throws DbError for the result code. When SQLite reports the file damaged, the connection
  // is marked damaged and the message says so and where the backups are.
  [[noreturn]] void fail(int rc) const;

  // Once SQLite has reported the file damaged, every statement that would write is refused
  // (reads go on), so that nothing more is written over a broken file.
  bool damaged() const { return damage_.has_value(); }
  // The refusal: DAMAGED_LIBRARY, SQLite's first report of the damage, and what to do with the
  // daily backups. Empty while the connection is not damaged.
  std::string damage_text() const;

  // Keeps something that works for this connection (its checkpointer) until the connection
  // is closed, and lets it go after.
  void keep(std::shared_ptr<void> companion) { companion_ = std::move(companion); }

 private:
  void close() noexcept;  // the handle, then the companion
  sqlite3* db_ = nullptr;
  mutable std::optional<std::string> damage_;  // SQLite's message when the damage was first seen
  std::shared_ptr<void> companion_;
};

// "BEGIN DEFERRED" on construction; rolled back on destruction unless committed.
class Transaction {
 public:
  explicit Transaction(Connection& conn);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  void commit();

 private:
  Connection& conn_;
  bool open_ = true;
};

// A read transaction around several statements, unless the connection is in one already: one
// snapshot, and one lock of the file instead of one per statement. Ends when destroyed.
class ReadTransaction {
 public:
  explicit ReadTransaction(Connection& conn) {
    if (!conn.in_transaction()) tx_.emplace(conn);
  }

 private:
  std::optional<Transaction> tx_;
};

}  // namespace solvane::db
