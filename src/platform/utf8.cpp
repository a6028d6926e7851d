/*
 * Validates UTF-8 by walking sequences with valid_sequence, and builds lossy text by copying valid
 * sequences and replacing each invalid prefix that valid_sequence reports.
 */
#include "platform/utf8.h"

namespace solvane {
namespace {

// Length of the valid UTF-8 sequence starting at s[i], or 0 when it is invalid; on an invalid
// sequence `bad` receives the length of its maximal invalid prefix (at least 1).
size_t valid_sequence(std::string_view s, size_t i, size_t& bad) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  bad = 1;
  if (c < 0x80) return 1;
  size_t need;
  // The second byte's range is narrowed per lead byte: E0 and F0 raise the floor against overlong
  // forms, ED caps it below the surrogates, and F4 caps it at U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) need = 1;
  else if (c == 0xE0) {
    need = 2;
    lo = 0xA0;
  } else if (c >= 0xE1 && c <= 0xEC) need = 2;
  else if (c == 0xED) {
    need = 2;
    hi = 0x9F;
  } else if (c >= 0xEE && c <= 0xEF) need = 2;
  else if (c == 0xF0) {
    need = 3;
    lo = 0x90;
  } else if (c >= 0xF1 && c <= 0xF3) need = 3;
  else if (c == 0xF4) {
    need = 3;
    hi = 0x8F;
  } else return 0;
  for (size_t k = 1; k <= need; ++k) {
    // A sequence cut off by the end of input counts as one invalid prefix made of the k bytes
    // present.
    if (i + k >= s.size()) {
      bad = k;
      return 0;
    }
    const unsigned char d = b(i + k);
    const unsigned char l = (k == 1) ? lo : 0x80, h = (k == 1) ? hi : 0xBF;
    if (d < l || d > h) {
      bad = k;
      return 0;
    }
  }
  return need + 1;
}

}  // namespace

bool is_valid_utf8(std::string_view s) {
  size_t i = 0, bad = 0;
  while (i < s.size()) {
    const size_t n = valid_sequence(s, i, bad);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string utf8_lossy(std::string_view s) {
  if (is_valid_utf8(s)) return std::string(s);
  std::string out;
  out.reserve(s.size() + 8);
  size_t i = 0, bad = 0;
  while (i < s.size()) {
    const size_t n = valid_sequence(s, i, bad);
    if (n) {
      out.append(s.substr(i, n));
      i += n;
    } else {
      out.append("\xEF\xBF\xBD");
      // For E2 82 at the end, bad is 2 and one replacement covers both bytes; for E0 80, bad is 1,
      // so E0 and then 80 each get a replacement.
      i += bad;
    }
  }
  return out;
}

}  // namespace solvane
