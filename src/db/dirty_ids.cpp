#include "db/dirty_ids.h"

#include <optional>
#include <thread>

#include "db/texture.h"

namespace solvane {

void mark_dirty(const DirtyHandle& dirty, std::int64_t id) { dirty->lock()->insert(id); }

void mark_dirty(const DirtyHandle& dirty, const std::vector<std::int64_t>& ids) {
  for (const auto id : ids) mark_dirty(dirty, id);
}

void sleep_full(std::chrono::milliseconds d) {
  // std::this_thread::sleep_for resumes after interruptions until the whole time has passed.
  std::this_thread::sleep_for(d);
}

bool notify_textures_upserted(const EventEmitter& emit, const DbHandle& db, const DirtyHandle& dirty) {
  std::vector<std::int64_t> ids;
  {
    auto set = dirty->lock();
    if (set->empty()) return false;
    ids.assign(set->begin(), set->end());
    set->clear();
  }
  // The lock is held while the rows are read, not while their records are built.
  std::vector<Texture> textures;
  try {
    std::optional<db::RowBuffer> rows;
    {
      auto conn = db->lock();
      rows.emplace(read_texture_rows_by_ids(*conn, ids));
    }
    textures = textures_from_rows(*rows);
  } catch (...) {
    textures.clear();  // a failed load is announced as an empty batch
  }
  std::string payload = textures_to_json(textures);
  try {
    if (emit) emit("textures-upserted", std::move(payload));
  } catch (...) {
  }
  return true;
}

void run_textures_upserted_notifier(EventEmitter emit, DbHandle db, DirtyHandle dirty) {
  for (;;) {
    sleep_full(std::chrono::milliseconds(200));
    try {
      notify_textures_upserted(emit, db, dirty);
    } catch (...) {
    }
  }
}

}  // namespace solvane
