/*
 * Adds texture ids to the shared dirty set, taking the set's lock once for each id.
 */
#include "db/dirty_ids.h"

namespace solvane {

void mark_dirty(const DirtyHandle& dirty, std::int64_t id) { dirty->lock()->insert(id); }

void mark_dirty(const DirtyHandle& dirty, std::span<const std::int64_t> ids) {
  for (const auto id : ids) mark_dirty(dirty, id);
}

}  // namespace solvane
