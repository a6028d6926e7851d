#pragma once
// The script the shell puts into the top frame of every page before the page's own scripts.
#include <string>
#include <string_view>

namespace solvane::shell {

// The script text with `token` written in; the page reaches the shell only through it.
std::string bridge_script(std::string_view token);

}  // namespace solvane::shell
