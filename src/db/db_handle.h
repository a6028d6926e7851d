#pragma once
// The library's one connection, shared between threads behind its lock.
#include "db/sqlite.h"
#include "platform/locked.h"

namespace solvane {

using DbHandle = Shared<db::Connection>;

}  // namespace solvane
