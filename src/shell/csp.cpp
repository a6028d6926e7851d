/*
 * Serialises the context's CSP directives into one header value, extending script-src with
 * embedded script hashes for HTML pages.
 */
#include "shell/csp.h"

namespace solvane::shell {

std::string content_security_policy(const Context& ctx, std::string_view path) {
  const bool page = path.ends_with(".html");
  std::string out;
  for (const auto& d : ctx.csp) {
    if (!out.empty()) out += "; ";
    out += d.name;
    for (const auto& s : d.sources) out += " " + s;
    // Skipped when the context has no asset table; other paths, such as .js files, get no hashes.
    if (d.name == "script-src" && page && ctx.assets) {
      for (std::string_view h : ctx.assets->global_script_hashes) (out += " ") += h;
      for (std::string_view h : ctx.assets->page_script_hashes(path)) (out += " ") += h;
    }
  }
  return out;
}

}  // namespace solvane::shell
