#pragma once
// A thin RAII wrapper over the SQLite C API. Failures throw DbError carrying SQLite's own
// message (sqlite3_errmsg) or a column-type/encoding text, plus the result code.
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace solvane::db {

struct DbError : std::runtime_error {
  DbError(int code, const std::string& message) : std::runtime_error(message), code(code) {}
  int code;  // extended result code (SQLITE_MISUSE for column-type and encoding errors)
  int primary() const { return code & 0xff; }
};

class Connection;

class Statement {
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

  // Typed column reads; a NULL or another storage type where none is allowed, or text that
  // is not UTF-8, throws DbError.
  std::int64_t get_i64(int col) const;
  std::optional<std::int64_t> get_opt_i64(int col) const;
  double get_f64(int col) const;
  std::optional<double> get_opt_f64(int col) const;  // integers read as reals
  std::string get_text(int col) const;
  std::optional<std::string> get_opt_text(int col) const;
  // Raw bytes of a text column without any check (NULL gives nullopt).
  std::optional<std::string> get_raw_text(int col) const;

  sqlite3_stmt* raw() const { return stmt_; }

 private:
  [[noreturn]] void fail(int rc) const;
  [[noreturn]] void type_error(int col) const;
  Connection* conn_;
  sqlite3_stmt* stmt_ = nullptr;
};

class Connection {
 public:
  Connection() = default;
  // Opens read-write, creating the file, with URI names, without SQLite's per-connection
  // mutex and with extended result codes.
  static Connection open(const std::filesystem::path& file);
  Connection(Connection&& o) noexcept : db_(o.db_) { o.db_ = nullptr; }
  Connection& operator=(Connection&& o) noexcept;
  Connection(const Connection&) = delete;
  ~Connection();

  void busy_timeout(int ms);
  // Executes a batch of statements, ignoring any rows.
  void exec(std::string_view sql);
  Statement prepare(std::string_view sql) { return Statement(*this, sql); }
  std::int64_t last_insert_rowid() const;
  bool in_transaction() const;

  sqlite3* raw() const { return db_; }
  [[noreturn]] void fail(int rc) const;

 private:
  sqlite3* db_ = nullptr;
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

}  // namespace solvane::db
