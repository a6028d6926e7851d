#pragma once
// What every synchronous command body shares: its signature, how argument errors end it, and
// how its writes are run and marked.
#include <cstdint>
#include <utility>
#include <vector>

#include "app/app_state.h"
#include "app/invocation.h"
#include "commands/args.h"
#include "db/dirty_ids.h"
#include "db/sqlite.h"
#include "platform/os_error.h"

namespace solvane {

// A synchronous command: reads its arguments, runs its work and gives the reply. A failure is
// thrown (Failure with a ready message, db::DbError with SQLite's) and the dispatcher answers
// with its text; a body that throws has marked nothing.
using CommandBody = Reply (*)(const Invocation&, AppState&);

// The value of an argument result; an argument error ends the command with its text.
template <class T>
T take(ArgResult<T> result) {
  if (!result) throw Failure(std::move(result.error()));
  return std::move(*result);
}

// Runs the statements of one command in one transaction, so that a process killed part way
// leaves all of them or none. A failing statement ends the work as it would in autocommit: the
// statements before it are committed and its failure is thrown on. Nothing is kept when SQLite
// has already rolled the transaction back (a full disk, for one), when the file is damaged, or
// when the work ends with anything but a statement's failure.
template <class Work>
void in_one_transaction(db::Connection& conn, Work&& work) {
  db::Transaction tx(conn);
  try {
    work();
  } catch (const db::DbError& e) {
    if (conn.in_transaction() && !db::is_damage_code(e.code)) {
      try {
        tx.commit();
      } catch (const db::DbError&) {
        // the failure to report is the statement's
      }
    }
    throw;
  }
  tx.commit();
}

// Runs a command's writes to the textures of `ids` under the database lock, in one transaction
// (in_one_transaction), and once the lock is released marks every id of `ids`. A failure is
// thrown on and marks nothing.
template <class Work>
void write_and_mark(AppState& state, const std::vector<std::int64_t>& ids, Work&& work) {
  {
    auto conn = state.db->lock();
    in_one_transaction(*conn, [&] { work(*conn); });
  }
  mark_dirty(state.dirty_ids, ids);
}

}  // namespace solvane
