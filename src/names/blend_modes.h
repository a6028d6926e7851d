#pragma once
// The fourteen blend mode ids, in the compositing renderer's mode order (0 to 13).
#include <array>
#include <string_view>

namespace solvane {

inline constexpr std::array<std::string_view, 14> BLEND_MODES = {
    "normal",      "darken",       "multiply", "color-burn", "linear-burn", "lighten",    "screen",
    "color-dodge", "linear-dodge", "overlay",  "soft-light", "hard-light",  "difference", "exclusion",
};

inline bool is_blend_mode(std::string_view id) {
  for (const std::string_view mode : BLEND_MODES)
    if (mode == id) return true;
  return false;
}

}  // namespace solvane
