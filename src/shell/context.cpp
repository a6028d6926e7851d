/*
 * Builds the shell's Context from the embedded app.json: product, window, content security policy,
 * asset protocol scope, capability and window icon. Every value is required, because json's at
 * throws on a missing key, and any bad or inconsistent value throws std::logic_error. A malformed
 * built-in configuration therefore stops startup instead of running with defaults. Small helpers
 * parse versions as three dotted integers and colours as hex strings.
 */
#include "shell/context.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "shell/asset_scope.h"

namespace solvane::shell {
namespace {

using nlohmann::json;

json parse_config(std::string_view path) {
  const EmbeddedFile* file = embedded_config().find(path);
  if (!file) throw std::logic_error("built-in configuration file missing: " + std::string(path));
  // An invalid JSON text throws nlohmann's parse error here.
  return json::parse(file->bytes.begin(), file->bytes.end());
}

int parse_component(std::string_view s) {
  int v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // "0" is accepted but "07" is refused; an empty part or trailing characters also throw.
  if (ec != std::errc() || end != s.data() + s.size() || s.empty() || (s.size() > 1 && s[0] == '0'))
    throw std::logic_error("invalid version component: " + std::string(s));
  return v;
}

Version parse_version(std::string_view s) {
  const size_t a = s.find('.');
  const size_t b = a == std::string_view::npos ? a : s.find('.', a + 1);
  if (b == std::string_view::npos) throw std::logic_error("invalid version: " + std::string(s));
  return {parse_component(s.substr(0, a)), parse_component(s.substr(a + 1, b - a - 1)),
          parse_component(s.substr(b + 1))};
}

Rgba parse_colour(std::string_view s) {
  auto byte = [&](size_t at) {
    unsigned v = 0;
    // Each component is exactly two hex digits, read in either case.
    auto [end, ec] = std::from_chars(s.data() + at, s.data() + at + 2, v, 16);
    if (ec != std::errc() || end != s.data() + at + 2) throw std::logic_error("invalid colour: " + std::string(s));
    return static_cast<std::uint8_t>(v);
  };
  // The length is checked before any byte is read, so byte() never reads past the string.
  if (!(s.size() == 7 || s.size() == 9) || s[0] != '#') throw std::logic_error("invalid colour: " + std::string(s));
  // "#1e1e2e" gives 30, 30, 46 with alpha 255; a ninth pair of digits supplies the alpha.
  return {byte(1), byte(3), byte(5), s.size() == 9 ? byte(7) : std::uint8_t{255}};
}

}  // namespace

bool Capability::allows(std::string_view permission, std::string_view window_label) const {
  // A permission counts only for the window the capability names.
  return window_label == window && std::ranges::find(permissions, permission) != permissions.end();
}

Context generated_context(const EmbeddedTable& assets) {
  const json app = parse_config("/config/app.json");

  Context ctx;
  ctx.product.name = app.at("productName").get<std::string>();
  ctx.product.version = parse_version(app.at("version").get<std::string>());
  ctx.product.identifier = app.at("identifier").get<std::string>();
  ctx.product.package_name = app.at("packageName").get<std::string>();

  const json& w = app.at("window");
  ctx.window.label = w.at("label").get<std::string>();
  ctx.window.url = w.at("url").get<std::string>();
  ctx.window.title = w.at("title").get<std::string>();
  ctx.window.width = w.at("width").get<int>();
  ctx.window.height = w.at("height").get<int>();
  ctx.window.min_width = w.at("minWidth").get<int>();
  ctx.window.min_height = w.at("minHeight").get<int>();
  const std::string theme = w.at("theme").get<std::string>();
  if (theme != "dark" && theme != "light") throw std::logic_error("invalid window theme: " + theme);
  ctx.window.dark = theme == "dark";
  // Any style other than exactly "overlay" means a normal title bar, with no error.
  ctx.window.overlay_titlebar = w.at("titleBarStyle").get<std::string>() == "overlay";
  ctx.window.hidden_title = w.at("hiddenTitle").get<bool>();
  ctx.window.background = parse_colour(w.at("backgroundColor").get<std::string>());
  ctx.window.resizable = w.at("resizable").get<bool>();
  ctx.window.drag_drop = w.at("dragDropEnabled").get<bool>();

  const json& security = app.at("security");
  for (const json& d : security.at("csp")) {
    CspDirective directive;
    directive.name = d.at(0).get<std::string>();
    // Each directive is an array with the name first, so ["default-src", "'self'"] gives name
    // default-src and one source.
    for (size_t i = 1; i < d.size(); ++i) directive.sources.push_back(d.at(i).get<std::string>());
    ctx.csp.push_back(std::move(directive));
  }
  ctx.asset_protocol = security.at("assetProtocol").at("enable").get<bool>();
  ctx.asset_scope = security.at("assetProtocol").at("scope").get<std::vector<std::string>>();
  // The "/" data directory is only for validation and the roots are discarded. The call throws on
  // any pattern asset_scope_roots cannot serve.
  asset_scope_roots(ctx.asset_scope, "/");  // every pattern must be of a form the shell serves

  const json& capability = security.at("capability");
  ctx.capability.window = capability.at("window").get<std::string>();
  if (ctx.capability.window != ctx.window.label)
    throw std::logic_error("the capability names a window that does not exist: " + ctx.capability.window);
  ctx.capability.permissions = capability.at("permissions").get<std::vector<std::string>>();

  const std::string icon_path = "/" + app.at("bundle").at("windowIcon").get<std::string>();
  const EmbeddedFile* icon = embedded_config().find(icon_path);
  // The icon must be raw RGBA of exactly 32 × 32 × 4 = 4096 bytes; any other size is treated as
  // missing.
  if (!icon || icon->bytes.size() != 32 * 32 * 4) throw std::logic_error("window icon missing: " + icon_path);
  ctx.window_icon = {32, 32, icon->bytes};

  // Only a pointer is kept, so the caller's table must outlive the Context.
  ctx.assets = &assets;
  return ctx;
}

}  // namespace solvane::shell
