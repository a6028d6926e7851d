/*
 * Enforces the character limits of stored texts, counting UTF-8 code points as the bytes that are
 * not continuation bytes.
 */
#include "commands/text_limits.h"

#include "platform/os_error.h"

namespace solvane {
namespace {

// Continuation bytes have the form 10xxxxxx; every other byte starts a code point.
bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

bool longer_than(std::string_view text, std::size_t max_chars) {
  if (text.size() <= max_chars) return false;    // a code point takes at least one byte
  if (text.size() / 4 > max_chars) return true;  // and at most four
  // Between the two bounds each byte is looked at: 150 bytes against a limit of 100 may hold from
  // 38 to 150 code points.
  std::size_t chars = 0;
  for (const char c : text)
    if (!is_continuation(c) && ++chars > max_chars) return true;
  return false;
}

std::string too_long_text(const TextLimit& limit) {
  return std::string(limit.what) + " can have at most " + std::to_string(limit.max_chars) + " characters";
}

void check_length(std::string_view text, const TextLimit& limit) {
  if (longer_than(text, limit.max_chars)) throw Failure(too_long_text(limit));
}

std::string limited(std::string_view text, const TextLimit& limit) {
  check_length(text, limit);
  return std::string(text);
}

}  // namespace solvane
