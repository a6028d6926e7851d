#pragma once
// The Content-Security-Policy header of the page scheme.
#include <string>
#include <string_view>

#include "shell/context.h"

namespace solvane::shell {

// The policy for the response at `path`: the configured directives in order, separated by
// "; ". For an HTML page, script-src also gets the table's global script hashes and the hash
// sources of that page's inline scripts. No other directive gets a hash (a hash or nonce in
// style-src would switch off its 'unsafe-inline').
std::string content_security_policy(const Context& ctx, std::string_view path);

}  // namespace solvane::shell
