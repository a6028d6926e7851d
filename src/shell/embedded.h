#pragma once
// Files built into the executable: the interface, the configuration and the bridge script, each
// a table of its own.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace solvane::shell {

struct EmbeddedFile {
  std::string_view path;  // always begins with "/"
  std::string_view mime;  // Content-Type to serve it with
  std::span<const std::uint8_t> bytes;
};

// A hash source ("'sha256-…'") of one inline script of a page.
struct InlineScriptHash {
  std::string_view page;
  std::string_view source;
};

struct EmbeddedTable {
  std::span<const EmbeddedFile> files;                     // sorted by path
  std::span<const std::string_view> global_script_hashes;  // scripts the shell adds to every page
  std::span<const InlineScriptHash> inline_script_hashes;

  // The file at `path`, or nullptr.
  const EmbeddedFile* find(std::string_view path) const;
  // The inline-script hash sources of the page at `path`, in page order.
  std::vector<std::string_view> page_script_hashes(std::string_view path) const;
};

// Generated at build time from the interface build, from config/ and icons/, and from the
// bridge's build (one file, "/bridge.js").
const EmbeddedTable& embedded_ui();
const EmbeddedTable& embedded_config();
const EmbeddedTable& embedded_bridge();

}  // namespace solvane::shell
