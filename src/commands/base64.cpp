/*
 * Decodes base64 strictly: the standard 64-symbol alphabet, "=" only in the last group and only
 * after at least two symbols, and no set bits left over in the last symbol. Every group but the
 * last is decoded in a plain loop. The last one is handled apart so its padding and trailing bits
 * can be checked. Each failure names the offending byte and its absolute offset.
 */
#include "commands/base64.h"

#include <array>
#include <cstdio>

namespace solvane {
namespace {

// Real symbol values are 0 to 63, so 0xff cannot collide with one.
constexpr std::uint8_t INVALID = 0xff;
constexpr char PAD = '=';

constexpr std::array<std::uint8_t, 256> make_table() {
  std::array<std::uint8_t, 256> t{};
  t.fill(INVALID);
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (size_t i = 0; i < alphabet.size(); ++i)
    t[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
  return t;
}
constexpr auto TABLE = make_table();

std::uint8_t value_of(char c) { return TABLE[static_cast<unsigned char>(c)]; }

std::string invalid_symbol(size_t offset, char c) {
  return "Invalid symbol " + std::to_string(static_cast<unsigned char>(c)) + ", offset " + std::to_string(offset) + ".";
}

std::string invalid_last_symbol(size_t offset, char c) {
  const std::uint8_t v = value_of(c);
  std::string bits;
  // The symbol's 6-bit value written as eight binary digits.
  for (int b = 7; b >= 0; --b) bits += (v >> b) & 1 ? '1' : '0';
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02x", static_cast<unsigned char>(c));
  return std::string("Invalid last symbol ") + hex + " ('" + c + "') at offset " + std::to_string(offset) +
         ", decoded as 0b" + bits + ".";
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> decode_base64(std::string_view text) {
  const size_t n = text.size();
  const size_t rem = n % 4;
  // A lone trailing symbol that is not even base64 (a line break, say) is reported as such.
  if (rem == 1 && text.back() != PAD && value_of(text.back()) == INVALID)
    return std::unexpected(invalid_symbol(n - 1, text.back()));

  // Every complete group except the last, which may carry padding.
  size_t body = n - rem;
  // Example: 8 symbols give body 4, with symbols 4 to 7 left as the final group. 10 symbols give
  // body 8 with two left. 4 symbols give body 0, and empty input also gives 0.
  body = rem == 0 ? (body >= 4 ? body - 4 : 0) : body;
  std::vector<std::uint8_t> out;
  out.reserve(n / 4 * 3 + 3);
  for (size_t i = 0; i < body; i += 4) {
    std::uint32_t group = 0;
    for (size_t k = 0; k < 4; ++k) {
      const std::uint8_t v = value_of(text[i + k]);
      if (v == INVALID) return std::unexpected(invalid_symbol(i + k, text[i + k]));
      group = (group << 6) | v;
    }
    out.push_back(static_cast<std::uint8_t>(group >> 16));
    out.push_back(static_cast<std::uint8_t>(group >> 8));
    out.push_back(static_cast<std::uint8_t>(group));
  }

  // The final group: up to four symbols, padding only after the second.
  std::array<std::uint8_t, 4> morsels{};
  size_t count = 0;
  size_t pads = 0;
  size_t first_pad = 0;
  char last_symbol = 0;
  for (size_t i = body; i < n; ++i) {
    const char c = text[i];
    if (c == PAD) {
      // Padding may not fill either of the final group's first two positions. For example, "A==="
      // fails at offset 1.
      if (i - body < 2) return std::unexpected(invalid_symbol(i, c));
      if (pads++ == 0) first_pad = i;
      continue;
    }
    // A symbol after padding, as in "AB=C", is reported at the first "=", here offset 2.
    if (pads > 0) return std::unexpected(invalid_symbol(first_pad, PAD));
    const std::uint8_t v = value_of(c);
    if (v == INVALID) return std::unexpected(invalid_symbol(i, c));
    last_symbol = c;
    morsels[count++] = v;
  }
  // One symbol cannot make a byte. Example: "QUJDQ" leaves body 4 and count 1, giving "Invalid
  // input length: 5". Empty input skips this check and decodes to no bytes.
  if (n > 0 && count < 2) return std::unexpected("Invalid input length: " + std::to_string(body + count));
  // Unpadded endings are refused. "QQ" has count 2 and no pads, so it fails, while "QQ==" and
  // "QUI=" reach four.
  if ((pads + count) % 4 != 0) return std::unexpected(std::string("Invalid padding"));

  // Two symbols give 1 byte, three give 2, four give 3.
  const size_t bytes = count * 6 / 8;
  // The final group's 24 bits go at the top of a 32-bit word, and symbols that were absent stay
  // zero.
  const std::uint32_t bits = (std::uint32_t{morsels[0]} << 26) | (std::uint32_t{morsels[1]} << 20) |
                             (std::uint32_t{morsels[2]} << 14) | (std::uint32_t{morsels[3]} << 8);
  // The mask covers every bit after the decoded bytes. Example: "QR==" gives 0x41 and then
  // leftover bits 0001, so it fails at offset 1, while "QQ==" leaves zeros and decodes.
  const std::uint32_t unused = ~std::uint32_t{0} >> (bytes * 8);
  if ((bits & unused) != 0) return std::unexpected(invalid_last_symbol(body + count - 1, last_symbol));
  for (size_t k = 0; k < bytes; ++k) out.push_back(static_cast<std::uint8_t>(bits >> (24 - 8 * k)));
  return out;
}

}  // namespace solvane
