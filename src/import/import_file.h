#pragma once
// The per-file import job: hash a file and add it to the library, recognise it as a
// duplicate, or relink a known texture to it.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "db/db_handle.h"
#include "db/dirty_ids.h"
#include "import/import_status.h"
#include "platform/locked.h"

namespace solvane {

// The ids of the textures one import request inserted.
using AddedIds = Shared<std::vector<std::int64_t>>;

struct ImportContext {
  DbHandle db;
  AddedIds added_ids;
  DirtyHandle dirty_ids;
  ProgressHandle progress;
};

// Imports one image file. Every outcome (added, duplicate, relinked, failed) is counted in
// the status; added ids go to `added_ids`, added and relinked ids to `dirty_ids`.
void import_file(const std::filesystem::path& path, const ImportContext& ctx);

}  // namespace solvane
