// Large texts (JSON replies, event payloads) that the page pulls in parts. Turning one large
// text into a script value for the page holds the main loop for seconds (86 MB took 2 s), so
// the page is handed its name instead and asks for the parts, each answered on its own turn
// of the main loop. Plain texts are cut anywhere between characters and joined in the page;
// a JSON array is cut between its elements, so that the page parses each part as it arrives
// while the next ones are still on their way. An array's parts start small, so the first
// records are in the page early, and grow to the inline limit.
#include <algorithm>

#include "platform/temp_files.h"
#include "shell/shell_state.h"

namespace solvane::shell {
namespace {

// Parts stay within the inline limit, also after growing to a character boundary or by the
// brackets of an array part.
constexpr size_t kPartSize = kInlineTextLimit - 4;
constexpr size_t kFirstArrayPart = 64 << 10;

// Ends of the parts of a plain text: never between the bytes of one character.
std::vector<size_t> text_ends(const std::string& text) {
  std::vector<size_t> ends;
  const size_t size = text.size();
  for (size_t at = 0; at < size || ends.empty();) {
    size_t end = std::min(size, at + kPartSize);
    while (end < size && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    ends.push_back(end);
    at = end;
  }
  return ends;
}

// Ends of the parts of an array "[e,e,…]" (the commas at `cuts`, then the closing bracket):
// each part ends at the last cut that keeps it within its size, or at the next one when a
// single element is larger.
std::vector<size_t> array_ends(const std::string& text, const std::vector<size_t>& cuts) {
  std::vector<size_t> ends;
  const size_t close = text.size() - 1;
  size_t start = 1, size = kFirstArrayPart;
  for (auto next = cuts.begin();;) {
    if (next == cuts.end() || start + size >= close) {
      ends.push_back(close);
      return ends;
    }
    auto past = std::upper_bound(next, cuts.end(), start + size);
    if (past == next) ++past;  // one element beyond the size
    const size_t end = *std::prev(past);
    ends.push_back(end);
    next = past;
    start = end + 1;
    size = std::min(size * 2, kPartSize - 2);
  }
}

}  // namespace

void ShellState::clear_texts() {
  for (auto& [name, part] : texts) g_bytes_unref(part.bytes);
  texts.clear();
}

std::string hand_over_text(ShellState& state, std::string text, std::vector<size_t> cuts) {
  // Cuts come only with an array's text (the reply's marker already said so to the page).
  const bool array = !cuts.empty();
  const std::vector<size_t> ends = array ? array_ends(text, cuts) : text_ends(text);
  const std::string id = uuid_v4();
  auto* owned = new std::string(std::move(text));
  GBytes* whole = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  // An array's parts leave out the comma before them and the brackets, added back when taken.
  size_t at = array ? 1 : 0;
  for (size_t i = 0; i < ends.size(); ++i) {
    state.texts.emplace(id + '/' + std::to_string(i),
                        ShellState::TextPart{g_bytes_new_from_bytes(whole, at, ends[i] - at), array});
    at = ends[i] + (array ? 1 : 0);
  }
  g_bytes_unref(whole);
  return id + '/' + std::to_string(ends.size());
}

std::optional<std::string> take_text_part(ShellState& state, const std::string& name) {
  auto it = state.texts.find(name);
  if (it == state.texts.end()) return std::nullopt;
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(it->second.bytes, &size));
  std::string part;
  if (it->second.array_elements) {
    part.reserve(size + 2);
    part.push_back('[');
    part.append(data, size);
    part.push_back(']');
  } else {
    part.assign(data, size);
  }
  g_bytes_unref(it->second.bytes);
  state.texts.erase(it);
  return part;
}

}  // namespace solvane::shell
