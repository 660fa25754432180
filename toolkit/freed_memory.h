#pragma once

// Memory freed by a run handed back to the system.

namespace arflow {

// Returns to the system the freed memory that the allocator keeps for
// reuse, in every thread's arena. The samples of a run are allocated on the
// threads that read them, so their memory, once freed, would otherwise stay
// with those threads' arenas while the calling thread allocates anew.
void ReturnFreedMemory();

}  // namespace arflow
