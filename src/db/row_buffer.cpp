/*
 * Holds query rows in chunks carved out by a bump allocator. Each row is an array of Cells, one
 * per column, with its texts copied into the same chunks, and rows_ keeps one pointer per row.
 * reorder and set_text leave the old cells and texts in their chunks.
 */
#include "db/row_buffer.h"

#include <algorithm>
#include <cstring>

namespace solvane::db {
namespace {

constexpr size_t FIRST_CHUNK = size_t{64} << 10;
constexpr size_t LARGEST_CHUNK = size_t{8} << 20;

}  // namespace

RowBuffer::RowBuffer(std::vector<std::string> names)
    : names_(std::move(names)), columns_(static_cast<int>(names_.size())) {}

std::vector<std::string> RowBuffer::names_of(const Statement& stmt) {
  std::vector<std::string> names;
  for (int col = 0; col < stmt.column_count(); ++col) names.emplace_back(stmt.column_name(col));
  return names;
}

void* RowBuffer::take(size_t size, size_t align) {
  size_t pad = (align - reinterpret_cast<std::uintptr_t>(free_) % align) % align;
  if (size + pad > left_) {
    // Chunks grow with what has been taken so far, kept between 64 KiB and 8 MiB, or to the
    // request itself when that is larger. 100 KiB taken gives a 100 KiB chunk and 20 MiB taken an
    // 8 MiB one; the rest of the previous chunk is left unused.
    const size_t chunk = std::max(std::clamp(taken_, FIRST_CHUNK, LARGEST_CHUNK), size);
    chunks_.push_back(allocate_big_block(chunk));
    free_ = chunks_.back().get();
    left_ = chunk;
    pad = 0;  // a new chunk is aligned for any value
  }
  char* at = free_ + pad;
  free_ = at + size;
  left_ -= size + pad;
  taken_ += size + pad;
  return at;
}

const char* RowBuffer::keep(std::string_view text) {
  if (text.empty()) return "";
  char* at = static_cast<char*>(take(text.size(), 1));
  std::memcpy(at, text.data(), text.size());
  text_bytes_ += text.size();
  return at;
}

void RowBuffer::append(const Statement& stmt) {
  Cell* cells = static_cast<Cell*>(take(sizeof(Cell) * static_cast<size_t>(columns_), alignof(Cell)));
  const int present = std::min(columns_, stmt.column_count());
  for (int col = 0; col < columns_; ++col) {
    Cell& c = cells[col];
    c.integer = 0;
    c.size = 0;
    c.type = SQLITE_NULL;
    // Columns the statement lacks stay NULL, so every row has columns_ cells.
    if (col >= present) continue;
    const ColumnValue v = stmt.value(col);
    c.type = v.type;
    if (v.type == SQLITE_INTEGER) c.integer = v.integer;
    else if (v.type == SQLITE_FLOAT) c.real = v.real;
    else if (v.type == SQLITE_TEXT) {
      c.text = keep(v.text);
      c.size = static_cast<std::uint32_t>(v.text.size());  // SQLite texts stay below 2 GiB
    }
  }
  rows_.push_back(cells);
}

void RowBuffer::reorder(const std::vector<size_t>& rows) {
  decltype(rows_) kept;
  kept.reserve(rows.size());
  // Rows not listed are dropped, and a row listed twice appears twice; the cells themselves are
  // not copied.
  for (const size_t row : rows) kept.push_back(rows_[row]);
  rows_ = std::move(kept);
}

void RowBuffer::set_text(size_t row, int col, std::string_view text) {
  Cell& c = rows_[row][col];
  c.type = SQLITE_TEXT;
  c.text = keep(text);
  c.size = static_cast<std::uint32_t>(text.size());
}

ColumnValue RowBuffer::Row::value(int col) const {
  const Cell& c = cells_[col];
  ColumnValue v;
  v.type = c.type;
  if (c.type == SQLITE_INTEGER) v.integer = c.integer;
  else if (c.type == SQLITE_FLOAT) v.real = c.real;
  else if (c.type == SQLITE_TEXT) v.text = std::string_view(c.text, c.size);
  return v;
}

}  // namespace solvane::db
