#pragma once
// The application context the shell is built from: product data, the one window, the security
// policy, the asset scope, the capability, the window icon and the embedded interface files. All
// of it is fixed at build time; generated_context() assembles it from the embedded configuration.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/embedded.h"

namespace solvane::shell {

struct Version {
  int major = 0, minor = 0, patch = 0;
};

struct ProductInfo {
  std::string name;        // the application's name on the desktop
  Version version;         // with the package name, what the application tells WebDriver
  std::string identifier;  // names the per-user data directory and the single instance
  std::string package_name;
};

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

struct WindowConfig {
  std::string label;
  std::string url;  // page path at the page origin
  std::string title;
  int width = 0, height = 0;
  int min_width = 0, min_height = 0;
  bool dark = true;  // initial theme
  bool overlay_titlebar = false;
  bool hidden_title = false;
  Rgba background;
  bool resizable = true;
  bool drag_drop = true;  // files dropped on the window go to the page as drag events
};

struct CspDirective {
  std::string name;
  std::vector<std::string> sources;
};

// The shell operations the page in the window may call, each "<group>:<operation>" (for
// example "window:set-theme"). The program's own commands are not governed by it.
struct Capability {
  std::string window;  // the label of the window it applies to
  std::vector<std::string> permissions;

  // Whether the page in the window labelled `window_label` may call `permission`.
  bool allows(std::string_view permission, std::string_view window_label) const;
};

struct Icon {
  int width = 0, height = 0;
  std::span<const std::uint8_t> rgba;  // 8-bit RGBA, rows top to bottom
};

struct Context {
  ProductInfo product;
  WindowConfig window;
  std::vector<CspDirective> csp;
  bool asset_protocol = false;
  std::vector<std::string> asset_scope;  // patterns; "$APPDATA" is the data directory
  Capability capability;
  Icon window_icon;
  const EmbeddedTable* assets = nullptr;
};

// Builds the context from the embedded configuration and `assets`. A built-in value that does
// not parse is a programming error: it throws.
Context generated_context(const EmbeddedTable& assets);

}  // namespace solvane::shell
