#pragma once
// Files opened with the application: their URLs become paths queued for import.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell.h"

namespace solvane {

// The local path of a file URL: no host (or "localhost") and a path beginning with "/",
// percent-decoded segment by segment; nullopt for any other URL.
std::optional<std::filesystem::path> file_url_to_path(std::string_view url);
// Handles an open-documents event: queues one import of the URLs' paths, in their order,
// once AppState is registered; otherwise the paths are dropped.
void on_open_urls(Shell& shell, const std::vector<std::string>& urls);

}  // namespace solvane
