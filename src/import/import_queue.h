#pragma once
// The import queue: one unbounded channel of requests, consumed by the import worker.
#include <cstdint>
#include <filesystem>
#include <variant>
#include <vector>

#include "platform/channel.h"

namespace solvane {

// Import these files and folders, in the order given.
struct Import {
  std::vector<std::filesystem::path> paths;
};
// Analyse these textures again.
struct Analyze {
  std::vector<std::int64_t> ids;
};
using ImportRequest = std::variant<Import, Analyze>;
using ImportSender = Sender<ImportRequest>;
using ImportReceiver = Receiver<ImportRequest>;

// Sends an Import, also for an empty list. A failed send is dropped.
void enqueue_import(const ImportSender& tx, std::vector<std::filesystem::path> paths);
// Sends an Analyze unless `ids` is empty. A failed send is dropped.
void enqueue_analysis(const ImportSender& tx, std::vector<std::int64_t> ids);

}  // namespace solvane
