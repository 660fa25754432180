/*
 * Sets glibc malloc's top pad to 4 MB and fixes its mmap threshold at 1 MB.
 */
#include "toolkit/allocator_steps.h"

#include <malloc.h>

namespace arflow {

void SetAllocatorSteps() {
  constexpr int kArenaStep = 4 << 20;
  constexpr int kLargestArenaBlock = 1 << 20;
  ::mallopt(M_TOP_PAD, kArenaStep);
  ::mallopt(M_MMAP_THRESHOLD, kLargestArenaBlock);
}

}  // namespace arflow
