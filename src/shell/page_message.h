#pragma once
// The page's invocation message: the JSON text {token, cmd, args} that the bridge script posts.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace solvane::shell {

// Arguments nested deeper than this are refused before they are parsed.
inline constexpr int kMaxArgumentDepth = 128;

struct PageMessage {
  std::string token;
  std::string part;     // a part of a large text the page pulls ("<id>/<part>"), else empty
  std::string command;  // the whole name, NUL bytes included
  // The arguments: JSON, or a raw byte body (sent as base64 under the marker key).
  std::variant<nlohmann::json, std::vector<std::uint8_t>> body;
};

// Reads a message. Fails with the text the invocation is rejected with.
std::expected<PageMessage, std::string> read_page_message(std::string_view text);

// The key under which raw bytes travel as base64, both ways.
inline constexpr const char* kBytesKey = "__solvaneBytes";
// The key under which a reply names a large text that the page pulls in parts.
inline constexpr const char* kTextKey = "__solvaneText";
// The key under which a reply names a large JSON array that the page pulls in parts, each an
// array of its own that the page parses as it arrives.
inline constexpr const char* kArrayKey = "__solvaneArray";

}  // namespace solvane::shell
