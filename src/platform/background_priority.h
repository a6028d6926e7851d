#pragma once
// Background work that must not compete with what the user is waiting for.

namespace solvane {

// Gives the calling thread the lowest processor priority (nice 19) and the idle input/output
// class, so that it runs on what the rest of the system leaves. Failures are ignored.
void lower_current_thread_priority();

}  // namespace solvane
