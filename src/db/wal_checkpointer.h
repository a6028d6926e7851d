#pragma once

#include <chrono>

#include "db/sqlite.h"

namespace solvane::db {

// Moves the checkpoints of a WAL library off the connection that writes it. SQLite copies the
// log back into the database file inside the commit that takes the log past its size
// (1,000 pages), so that one write waits for the copy and its flush to the disk: at 100,000
// textures, removing 2,000 scattered ones spent about half its time there. Instead, a commit
// that leaves at least `pages` pages in the log wakes a thread that checkpoints through a
// connection of its own, passively: readers and writers of `conn` go on meanwhile.
//
// Passive checkpoints reuse the log from its start but never shrink the file, so once nothing
// has been committed for `idle`, the same thread copies what is left and truncates the log to
// nothing. It never waits for the users' statements: when one holds the log, it tries again
// after the next quiet period.
//
// The thread lives as long as `conn` (until it is closed). When it cannot open `conn`'s file, the
// connection keeps checkpointing in its commits, as before.
void checkpoint_in_background(Connection& conn, int pages = 1000,
                              std::chrono::milliseconds idle = std::chrono::seconds(30));

// Copies the whole log into the database file and truncates it to nothing, waiting for the
// statements of other connections within the busy time-out. False when the log could not be
// emptied (something still reads it).
bool truncate_log(Connection& conn);

}  // namespace solvane::db
