#pragma once
// Strict base64 decoding (standard alphabet, canonical "=" padding, zero trailing bits).
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace solvane {

// The decoded bytes, or one of the decoder's texts: "Invalid symbol {byte}, offset {i}.",
// "Invalid input length: {n}", "Invalid last symbol 0x{hh} ('{c}') at offset {i}, decoded as
// 0b{bits}." or "Invalid padding".
std::expected<std::vector<std::uint8_t>, std::string> decode_base64(std::string_view text);

}  // namespace solvane
