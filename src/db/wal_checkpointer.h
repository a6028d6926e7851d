#pragma once

#include "db/sqlite.h"

namespace solvane::db {

// Moves the checkpoints of a WAL library off the connection that writes it. SQLite copies the
// log back into the database file inside the commit that takes the log past its size
// (1,000 pages), so that one write waits for the copy and its flush to the disk: at 100,000
// textures, removing 2,000 scattered ones spent about half its time there. Instead, a commit
// that leaves at least `pages` pages in the log wakes a thread that checkpoints through a
// connection of its own, passively: readers and writers of `conn` go on meanwhile.
//
// The thread lives as long as `conn` (until it is closed). When it cannot open `conn`'s file, the
// connection keeps checkpointing in its commits, as before.
void checkpoint_in_background(Connection& conn, int pages = 1000);

}  // namespace solvane::db
