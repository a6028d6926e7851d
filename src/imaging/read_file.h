#pragma once
// Reading a whole file into memory, with the OS error text on failure.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace solvane {

std::expected<std::vector<std::uint8_t>, std::string> read_file_bytes(const std::filesystem::path& path);

}  // namespace solvane
