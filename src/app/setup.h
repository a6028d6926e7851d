#pragma once
// The set-up step: cache folder, library, backups, shared state, pool and background threads.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/shell.h"

namespace solvane {

// Runs once on the main thread when the shell is ready; the error text ends the application.
std::expected<void, std::string> setup(Shell& shell);

// The launch arguments after the program name that name an existing path, made absolute
// against the working directory (links are not resolved), in command-line order.
std::vector<std::filesystem::path> launch_paths(const std::vector<std::string>& args);
// Pool threads for `processors` online processors (nullopt: the count could not be read).
size_t analysis_pool_size(std::optional<long> processors);
// "analysis-{index}".
std::string analysis_thread_name(size_t index);
// The error stored for a texture whose analysis ended the program twice.
inline constexpr const char* ANALYSIS_INTERRUPTED_TWICE =
    "The analysis was interrupted twice without finishing, so it is not retried automatically";
// Ids of textures whose analysis never finished and whose file is not missing. A texture left
// 'analyzing' after the process died twice while decoding or measuring its image gets that
// error instead, so an image that ends the program does not do so again at every start.
std::vector<std::int64_t> unfinished_analysis_ids(const DbHandle& db);

}  // namespace solvane
