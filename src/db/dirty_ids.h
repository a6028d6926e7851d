#pragma once
// Changed texture ids and the notifier that announces them as "textures-upserted".
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "db/sqlite.h"
#include "platform/locked.h"

namespace solvane {

using DirtyIds = std::unordered_set<std::int64_t>;
using DbHandle = Shared<db::Connection>;
using DirtyHandle = Shared<DirtyIds>;
// Emits a named event with a JSON payload to every web view; safe to call from any thread.
using EventEmitter = std::function<void(std::string_view event, std::string payload)>;

void mark_dirty(const DirtyHandle& dirty, std::int64_t id);
void mark_dirty(const DirtyHandle& dirty, const std::vector<std::int64_t>& ids);

// Sleeps for `d`; a sleep cut short continues for the time that remains.
void sleep_full(std::chrono::milliseconds d);

// One pass of the notifier: drains the set, loads the textures and emits them. Returns false
// when the set was empty (nothing emitted).
bool notify_textures_upserted(const EventEmitter& emit, const DbHandle& db, const DirtyHandle& dirty);
// Thread body: every 200 ms, one pass. Never returns.
[[noreturn]] void run_textures_upserted_notifier(EventEmitter emit, DbHandle db, DirtyHandle dirty);

}  // namespace solvane
