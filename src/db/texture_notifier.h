#pragma once
// The notifier that announces changed textures as "textures-upserted".
#include "db/db_handle.h"
#include "db/dirty_ids.h"
#include "platform/event_emitter.h"

namespace solvane {

// One pass of the notifier: drains the set, loads the textures and emits them. Returns false
// when the set was empty (nothing emitted).
bool notify_textures_upserted(const EventEmitter& emit, const DbHandle& db, const DirtyHandle& dirty);
// Thread body: every 200 ms, one pass. Never returns.
[[noreturn]] void run_textures_upserted_notifier(EventEmitter emit, DbHandle db, DirtyHandle dirty);

}  // namespace solvane
