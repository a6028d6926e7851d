#pragma once
// Background work that must not compete with what the user waits for.

namespace solvane {

// Puts the calling thread in the idle scheduling class for the processor (it runs only when
// nothing else wants to) and for the disk. Best effort: a refusal leaves it as it was.
void lower_own_priority();

}  // namespace solvane
