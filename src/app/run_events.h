#pragma once
// Run events: files opened with the application become paths queued for import; the end of
// the run forgets the analyses it cuts short and leaves the library's log empty.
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
// At the end of the run: the analyses the quit cuts short are not counted as interrupted (the
// next start takes them up again), and the library's write-ahead log is copied into the file
// and truncated, so that it does not stay on the disk at its largest until the next start.
void on_exit(Shell& shell);

}  // namespace solvane
