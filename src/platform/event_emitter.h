#pragma once
// How the core announces events to the page.
#include <functional>
#include <string>
#include <string_view>

namespace solvane {

// Emits a named event with a JSON payload to every web view; safe to call from any thread.
using EventEmitter = std::function<void(std::string_view event, std::string payload)>;

}  // namespace solvane
