/*
 * Emits compact JSON by appending to a string. append_string and append_double fix the exact
 * string and number forms. Writer uses them to stream nested objects and arrays, with one flag,
 * need_comma_, deciding where commas go so callers never write them.
 */
#include "json/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace solvane::json {

void append_string(std::string& out, std::string_view s) {
  static const char hex[] = "0123456789abcdef";
  out.push_back('"');
  // run marks where the pending unescaped bytes begin; they are copied in one append when an
  // escape is reached or the input ends.
  size_t run = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // 0x7F and every byte of a multi-byte UTF-8 character pass through unchanged.
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\t': out.append("\\t"); break;
      case '\n': out.append("\\n"); break;
      case '\f': out.append("\\f"); break;
      case '\r': out.append("\\r"); break;
      default:
        out.append("\\u00");
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 15]);
    }
  }
  out.append(s.data() + run, s.size() - run);
  out.push_back('"');
}

std::string quote(std::string_view s) {
  std::string out;
  append_string(out, s);
  return out;
}

void append_double(std::string& out, double v) {
  if (!std::isfinite(v)) {
    out.append("null");
    return;
  }
  // The sign goes first, so negative zero is written -0.0.
  if (std::signbit(v)) out.push_back('-');
  const double a = std::fabs(v);
  if (a == 0.0) {
    out.append("0.0");
    return;
  }
  // Shortest round-trip digits, taken from the scientific form d[.ddd]e±XX.
  char buf[64];
  // Without a precision to_chars gives the shortest round-trip form: 1234.5 becomes 1.2345e+03, so
  // digits is 12345, exp 3 and point 4.
  const auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific);
  const std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
  const size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c != '.') digits.push_back(c);
  const int exp = std::atoi(std::string(sci.substr(e + 1)).c_str());

  if (a >= 1e-5 && a < 1e16) {
    const int point = exp + 1;  // digits before the decimal point
    // 0.00012 is 1.2e-04: point -3 gives 0., three zeros, then 12.
    if (point <= 0) {
      out.append("0.");
      out.append(static_cast<size_t>(-point), '0');
      out.append(digits);
    } else if (static_cast<size_t>(point) >= digits.size()) {
      out.append(digits);
      out.append(static_cast<size_t>(point) - digits.size(), '0');
      out.append(".0");
    } else {
      out.append(digits, 0, static_cast<size_t>(point));
      out.push_back('.');
      out.append(digits, static_cast<size_t>(point), std::string::npos);
    }
    return;
  }
  // Exponents are unpadded: 1e-7 arrives as 1e-07 and leaves as 1e-7.
  out.push_back(digits[0]);
  if (digits.size() > 1) {
    out.push_back('.');
    out.append(digits, 1, std::string::npos);
  }
  out.push_back('e');
  out.push_back(exp < 0 ? '-' : '+');
  out.append(std::to_string(exp < 0 ? -exp : exp));
}

std::string format_double(double v) {
  std::string out;
  append_double(out, v);
  return out;
}

void Writer::separate() {
  if (need_comma_) out_.push_back(',');
  need_comma_ = true;
}

Writer& Writer::begin_object() {
  separate();
  out_.push_back('{');
  // An opened container has no earlier sibling, so its first member gets no comma.
  need_comma_ = false;
  return *this;
}
// Closers never call separate(), as no comma precedes a bracket; setting the flag separates the
// container from its next sibling.
Writer& Writer::end_object() {
  out_.push_back('}');
  need_comma_ = true;
  return *this;
}
Writer& Writer::begin_array() {
  separate();
  out_.push_back('[');
  need_comma_ = false;
  return *this;
}
Writer& Writer::end_array() {
  out_.push_back(']');
  need_comma_ = true;
  return *this;
}
Writer& Writer::key(std::string_view k) {
  separate();
  append_string(out_, k);
  out_.push_back(':');
  // Cleared so the value after the colon gets no comma.
  need_comma_ = false;
  return *this;
}
Writer& Writer::value(std::string_view s) {
  separate();
  append_string(out_, s);
  return *this;
}
Writer& Writer::value(std::int64_t v) {
  separate();
  // 24 bytes fit the longest value, the 20 characters of the minimum int64.
  char buf[24];
  out_.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
  return *this;
}
Writer& Writer::value(std::uint64_t v) {
  separate();
  char buf[24];
  out_.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
  return *this;
}
Writer& Writer::value(double v) {
  separate();
  append_double(out_, v);
  return *this;
}
Writer& Writer::value(bool v) {
  separate();
  out_.append(v ? "true" : "false");
  return *this;
}
Writer& Writer::null() {
  separate();
  out_.append("null");
  return *this;
}
Writer& Writer::raw(std::string_view json) {
  separate();
  out_.append(json);
  return *this;
}

}  // namespace solvane::json
