/*
 * Computes BLAKE3 digests as lower-case hex, either by streaming an opened regular file in chunks
 * or by hashing bytes already in memory; both paths feed one hasher and end in the same hex
 * conversion.
 */
#include "platform/hashing.h"

#include <blake3.h>

#include <cerrno>
#include <cstdint>
#include <memory>

#include "platform/os_error.h"
#include "platform/regular_file.h"

namespace solvane {
namespace {

// 1 << 20 is 1,048,576 bytes, the most each read_at call asks for.
constexpr std::size_t READ_SIZE = 1 << 20;

std::string hex_digest(const blake3_hasher& hasher) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::uint8_t digest[BLAKE3_OUT_LEN];
  blake3_hasher_finalize(&hasher, digest, BLAKE3_OUT_LEN);
  // Each digest byte becomes two digits, high nibble first: a byte 0xA7 writes 'a' then '7'.
  std::string hex(2 * BLAKE3_OUT_LEN, '0');
  for (std::size_t i = 0; i < BLAKE3_OUT_LEN; ++i) {
    hex[2 * i] = DIGITS[digest[i] >> 4];
    hex[2 * i + 1] = DIGITS[digest[i] & 0xF];
  }
  return hex;
}

}  // namespace

std::expected<std::string, std::string> hash_file(const std::filesystem::path& path) {
  const auto file = open_regular_file(path);
  if (!file) return std::unexpected(file.error().text);
  // Not zero-filled: every byte hashed was written by the read first.
  const std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[READ_SIZE]);
  blake3_hasher hasher;
  blake3_hasher_init(&hasher);
  // The offset advances by what each read returned; read_at reports 0 once the size recorded at
  // opening is reached, which ends the loop.
  for (std::uint64_t offset = 0;;) {
    const ssize_t n = file->read_at(offset, buffer.get(), READ_SIZE);
    if (n == 0) break;
    if (n < 0) return std::unexpected(os_error_text(errno));
    blake3_hasher_update(&hasher, buffer.get(), static_cast<std::size_t>(n));
    offset += static_cast<std::uint64_t>(n);
  }
  return hex_digest(hasher);
}

std::string hash_bytes(std::string_view bytes) {
  blake3_hasher hasher;
  blake3_hasher_init(&hasher);
  blake3_hasher_update(&hasher, bytes.data(), bytes.size());
  return hex_digest(hasher);
}

}  // namespace solvane
