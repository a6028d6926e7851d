/*
 * Reads the JSON message the bridge script posts. A quick scan first refuses text whose arrays and
 * objects nest too deep. The text is then parsed without exceptions, and the token, command and
 * part are copied over when they are strings. The arguments become the body: an empty object when
 * absent, decoded bytes when the object holds only the bytes key with a string value, and the JSON
 * itself otherwise.
 */
#include "shell/page_message.h"

#include <glib.h>

namespace solvane::shell {
namespace {

// Whether arrays and objects nest deeper than `limit` anywhere in the JSON text (strings
// skipped), so a hostile depth never reaches the parser.
bool nests_deeper_than(std::string_view text, int limit) {
  int depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      // Skips the escaped character, so \" inside a string does not end it.
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // Example: "[[1]]" with a limit of 1 reaches depth 2 at the second bracket and returns true.
      if (++depth > limit) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

std::vector<std::uint8_t> decode_base64(const std::string& encoded) {
  gsize size = 0;
  guchar* data = g_base64_decode(encoded.c_str(), &size);
  std::vector<std::uint8_t> bytes(data, data + size);
  g_free(data);
  return bytes;
}

}  // namespace

std::expected<PageMessage, std::string> read_page_message(std::string_view text) {
  // One level more for the message object around the arguments.
  if (nests_deeper_than(text, kMaxArgumentDepth + 1))
    return std::unexpected("The arguments are nested too deeply (more than " + std::to_string(kMaxArgumentDepth) +
                           " levels)");
  // With exceptions off, bad text yields a discarded value instead of throwing.
  nlohmann::json message = nlohmann::json::parse(text, nullptr, false);
  if (message.is_discarded() || !message.is_object()) return std::unexpected("The invocation is not valid JSON");
  PageMessage out;
  // A missing or non-string field leaves its member empty rather than failing the message.
  if (auto it = message.find("token"); it != message.end() && it->is_string()) out.token = it->get<std::string>();
  if (auto it = message.find("cmd"); it != message.end() && it->is_string()) out.command = it->get<std::string>();
  if (auto it = message.find("part"); it != message.end() && it->is_string()) out.part = it->get<std::string>();
  auto args = message.find("args");
  if (args == message.end()) {
    out.body = nlohmann::json::object();
  } else if (args->is_object() && args->size() == 1 && args->contains(kBytesKey) && (*args)[kBytesKey].is_string()) {
    out.body = decode_base64((*args)[kBytesKey].get<std::string>());
  } else {
    out.body = std::move(*args);
  }
  return out;
}

}  // namespace solvane::shell
