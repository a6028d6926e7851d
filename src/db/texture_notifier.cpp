#include "db/texture_notifier.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "db/texture.h"
#include "platform/threads.h"

namespace solvane {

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
