#pragma once
// The ids of textures changed since the notifier last announced them.
#include <cstdint>
#include <span>
#include <unordered_set>

#include "platform/locked.h"

namespace solvane {

using DirtyIds = std::unordered_set<std::int64_t>;
using DirtyHandle = Shared<DirtyIds>;

void mark_dirty(const DirtyHandle& dirty, std::int64_t id);
void mark_dirty(const DirtyHandle& dirty, std::span<const std::int64_t> ids);

}  // namespace solvane
