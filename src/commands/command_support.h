#pragma once
// What every synchronous command body shares: its signature and how argument errors end it.
#include <utility>

#include "app/app_state.h"
#include "app/invocation.h"
#include "commands/args.h"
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

}  // namespace solvane
