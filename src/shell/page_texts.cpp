// Large texts (JSON replies, event payloads) that the page pulls in parts. Turning one large
// text into a script value for the page holds the main loop for seconds (86 MB took 2 s), so
// the page is handed its name instead and asks for the parts, each answered on its own turn
// of the main loop; the page joins them and parses the whole once.
#include <algorithm>

#include "platform/temp_files.h"
#include "shell/runtime.h"

namespace solvane::shell {
namespace {

// Parts stay within the inline limit, also after growing to a character boundary.
constexpr size_t kPartSize = kInlineTextLimit - 4;

}  // namespace

void Runtime::clear_texts() {
  for (auto& [name, bytes] : texts) g_bytes_unref(bytes);
  texts.clear();
}

std::string hand_over_text(Runtime& rt, std::string text) {
  const std::string id = uuid_v4();
  auto* owned = new std::string(std::move(text));
  GBytes* whole = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                             [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  const size_t size = owned->size();
  size_t parts = 0;
  for (size_t at = 0; at < size || parts == 0; ++parts) {
    size_t end = std::min(size, at + kPartSize);
    // Never between the bytes of one character: each part is text of its own.
    while (end < size && (static_cast<unsigned char>((*owned)[end]) & 0xC0) == 0x80) ++end;
    rt.texts.emplace(id + '/' + std::to_string(parts), g_bytes_new_from_bytes(whole, at, end - at));
    at = end;
  }
  g_bytes_unref(whole);
  return id + '/' + std::to_string(parts);
}

std::optional<std::string> take_text_part(Runtime& rt, const std::string& name) {
  auto it = rt.texts.find(name);
  if (it == rt.texts.end()) return std::nullopt;
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(it->second, &size));
  std::string part(data, size);
  g_bytes_unref(it->second);
  rt.texts.erase(it);
  return part;
}

}  // namespace solvane::shell
