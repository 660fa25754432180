/*
 * Calls glibc's malloc_trim, keeping no padding back at the heap's top.
 */
#include "toolkit/freed_memory.h"

#include <malloc.h>

namespace arflow {

void ReturnFreedMemory() { ::malloc_trim(0); }

}  // namespace arflow
