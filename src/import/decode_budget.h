#pragma once
// The bytes of decoded images the analysis pool may hold at once. Each analysis takes a share
// of its image's size, known from the file's header, before decoding, and gives it back once
// the copies and measures made from the image are done; an image that does not fit waits.
#include <cstdint>
#include <memory>

#include "platform/byte_budget.h"

namespace solvane {

// The budget for a machine of `physical_memory` bytes (0: unknown): an eighth of it, so that
// the analysis leaves the page, the web process and the user's other programs most of the
// memory; at least 512 MiB, the most one image may hold, so that six camera photos (72 MB each
// decoded) still decode side by side on a small machine; at most 2 GiB, which holds six 8K RGBA
// maps (1.6 GB), as many as the pool runs at once.
std::uint64_t decode_budget_for(std::uint64_t physical_memory);

// The analysis pool's budget, made on first use for this machine's memory.
std::shared_ptr<ByteBudget> analysis_decode_budget();
// Puts `budget` in its place and returns the one it replaces (tests). Analyses already waiting
// keep the one they took from.
std::shared_ptr<ByteBudget> replace_analysis_decode_budget(std::shared_ptr<ByteBudget> budget);

}  // namespace solvane
