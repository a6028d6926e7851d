/*
 * Turns URLs from open-documents events into local paths and queues them as one import, and at
 * exit, under the library lock, stops counting cut-short analyses and truncates the write-ahead
 * log. file_url_to_path checks the scheme's characters, strips query and fragment, accepts only an
 * empty or "localhost" host, then rebuilds the path segment by segment through percent_decode.
 */
#include "app/run_events.h"

#include <algorithm>
#include <cctype>

#include "db/wal_checkpointer.h"
#include "import/analysis.h"
#include "import/import_queue.h"

namespace solvane {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    // A '%' needs two characters after it, and both must be hex digits; otherwise it is copied as
    // is, so "a%20b" gives "a b" while "a%2" and "%zz" stay literal.
    if (s[i] == '%' && i + 2 < s.size()) {
      const int hi = hex_value(s[i + 1]), lo = hex_value(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

std::optional<std::filesystem::path> file_url_to_path(std::string_view url) {
  const size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  for (size_t i = 0; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(url[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  std::string_view rest = url.substr(colon + 1);
  // Each find gives npos when its character is absent, so the smaller one cuts at whichever of '?'
  // or '#' comes first, or keeps the whole rest.
  rest = rest.substr(0, std::min(rest.find('?'), rest.find('#')));
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const size_t slash = rest.find('/');
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && !iequals(host, "localhost")) return std::nullopt;
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  if (!rest.starts_with('/')) return std::nullopt;
  std::string path;
  size_t start = 1;
  for (;;) {
    const size_t end = rest.find('/', start);
    // Each segment gets its own leading '/', so a trailing slash in the URL keeps a trailing '/'
    // with an empty last segment.
    path.push_back('/');
    path += percent_decode(rest.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  // A decoded "%00" would put a NUL byte inside the path, so such a URL is rejected.
  if (path.find('\0') != std::string::npos) return std::nullopt;
  return std::filesystem::path(path);
}

void on_open_urls(Shell& shell, const std::vector<std::string>& urls) {
  std::vector<std::filesystem::path> paths;
  for (const auto& url : urls)
    if (auto p = file_url_to_path(url)) paths.push_back(std::move(*p));
  if (paths.empty()) return;
  auto state = shell.state.get();
  if (!state) return;
  enqueue_import(state->import_tx, std::move(paths));
}

void on_exit(Shell& shell) {
  auto state = shell.state.get();
  if (!state) return;
  // Under the lock: no command or import writes meanwhile.
  auto conn = state->db->lock();
  stop_counting_analysis_attempts(*conn);
  db::truncate_log(*conn);
}

}  // namespace solvane
