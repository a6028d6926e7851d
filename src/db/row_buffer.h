#pragma once
// Rows copied out of statements, so that they can be read after the statement has moved on and
// the database lock is released. Reads check types and UTF-8 as a statement's reads do.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/huge_pages.h"
#include "db/sqlite.h"

namespace solvane::db {

class RowBuffer {
 public:
  // One name per column (for error texts); their number is the buffer's column count.
  explicit RowBuffer(std::vector<std::string> names);
  RowBuffer(RowBuffer&&) noexcept = default;
  RowBuffer& operator=(RowBuffer&&) noexcept = default;

  // Appends the statement's current row: as many of its first columns as the buffer has, the
  // remaining ones (if the statement has fewer) NULL.
  void append(const Statement& stmt);
  // Keeps the rows at these indices, in this order (an index may repeat).
  void reorder(const std::vector<size_t>& rows);
  // Replaces one value of a row already appended with a text.
  void set_text(size_t row, int col, std::string_view text);

  size_t size() const { return rows_.size(); }
  int columns() const { return columns_; }
  // Bytes of text held, all rows together.
  size_t text_bytes() const { return text_bytes_; }

 private:
  // 16 bytes a value: most rows are many small values.
  struct Cell {
    union {
      std::int64_t integer;
      double real;
      const char* text;
    };
    std::uint32_t size;
    std::int32_t type;
  };

 public:
  class Row : public ColumnReads<Row> {
   public:
    Row(const RowBuffer& buffer, size_t index) : buffer_(&buffer), cells_(buffer.rows_[index]) {}
    ColumnValue value(int col) const;
    const char* column_name(int col) const { return buffer_->names_[static_cast<size_t>(col)].c_str(); }

   private:
    const RowBuffer* buffer_;
    const Cell* cells_;
  };
  Row operator[](size_t row) const { return Row(*this, row); }

  // Every column name of a statement, in order.
  static std::vector<std::string> names_of(const Statement& stmt);

 private:
  // Room for `size` bytes that never moves: values and texts are laid out one after another in
  // chunks, each as large as everything before it (64 KiB to 8 MiB).
  void* take(size_t size, size_t align);
  const char* keep(std::string_view text);

  std::vector<std::string> names_;
  int columns_;
  std::vector<Cell*, BigAllocator<Cell*>> rows_;
  std::vector<BigBlock> chunks_;
  char* free_ = nullptr;
  size_t left_ = 0;
  size_t taken_ = 0;
  size_t text_bytes_ = 0;
};

}  // namespace solvane::db
