#pragma once
// BLAKE3 content hashes, written as 64 lower-case hexadecimal digits.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace solvane {

// Streams the whole file, as long as it was when opened, through one 1 MiB buffer. A failure
// to open or read gives the operating system's error text ("<description> (os error N)"); a
// FIFO, socket or device is refused without waiting on it.
std::expected<std::string, std::string> hash_file(const std::filesystem::path& path);

// The hash of bytes held in memory.
std::string hash_bytes(std::string_view bytes);

}  // namespace solvane
