#pragma once
// The JSON we emit: compact, keys in declaration order, exact number and string forms.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace solvane::json {

// Appends `s` as a JSON string: only \" \\ \b \t \n \f \r and \u00XX for other controls are
// escaped; everything else (solidus, U+007F, non-ASCII) is copied as its bytes.
void append_string(std::string& out, std::string_view s);
// Fewest significant digits that read back to the same double; plain notation (with at least
// one decimal) for zero and 1e-5 <= |v| < 1e16, else 1e-7 / 1.5e+16; non-finite as null.
void append_double(std::string& out, double v);
std::string format_double(double v);
std::string quote(std::string_view s);

// A JSON array's text with the offsets of the commas between its elements, in order, so that
// it can be handed over in pieces, each an array of its own.
struct ArrayText {
  std::string text;
  std::vector<size_t> cuts;
};

// Streaming writer that places the commas itself.
class Writer {
 public:
  Writer() : out_(own_) {}
  // Appends to `target` instead of an own buffer.
  explicit Writer(std::string& target) : out_(target) {}
  Writer(const Writer&) = delete;
  Writer& begin_object();
  Writer& end_object();
  Writer& begin_array();
  Writer& end_array();
  Writer& key(std::string_view k);
  Writer& value(std::string_view s);
  Writer& value(const char* s) { return value(std::string_view(s)); }
  Writer& value(const std::string& s) { return value(std::string_view(s)); }
  Writer& value(std::int64_t v);
  Writer& value(std::uint64_t v);
  Writer& value(int v) { return value(static_cast<std::int64_t>(v)); }
  Writer& value(unsigned v) { return value(static_cast<std::uint64_t>(v)); }
  Writer& value(double v);
  Writer& value(bool v);
  Writer& null();
  template <class T>
  Writer& value(const std::optional<T>& v) {
    return v ? value(*v) : null();
  }
  template <class T>
  Writer& value(const std::vector<T>& list) {
    begin_array();
    for (const auto& item : list) value(item);
    return end_array();
  }
  // Appends already-written JSON as one value.
  Writer& raw(std::string_view json);

  std::string& str() { return out_; }
  std::string take() { return std::move(out_); }
  void reserve(size_t n) { out_.reserve(n); }

 private:
  void separate();
  std::string own_;
  std::string& out_;
  bool need_comma_ = false;
};

}  // namespace solvane::json
