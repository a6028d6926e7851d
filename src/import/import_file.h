#pragma once
// The per-file import job: hash a file and add it to the library, recognise it as a
// duplicate, or relink a known texture to it.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "import/import_shares.h"
#include "platform/locked.h"

namespace solvane {

// The ids of the textures one import request inserted.
using AddedIds = Shared<std::vector<std::int64_t>>;

// Imports one image file. Every outcome (added, duplicate, relinked, failed) is counted in
// the status; added ids go to `added_ids`, added and relinked ids to `dirty_ids`.
void import_file(const std::filesystem::path& path, const ImportShares& shares, const AddedIds& added_ids);

}  // namespace solvane
