#pragma once

// How the allocator of a process of arflow's own (the window, the command
// line) grows its threads' arenas. Not for the Python module: the
// interpreter's process is its user's.

namespace arflow {

// Each thread's arena grows in steps of 4 MB, and blocks up to 1 MB come
// from the arenas. By default an arena grows by 128 KB beyond each request,
// and each growth is a change of the memory's protection that holds up
// every other thread's page faults: reading 200 trial files on 8 threads
// made 358 of them (37 now), and the run of those trials took 120 ms where
// it takes 105 (the windows of a 10-minute recording 0.99 s, now 0.82). Setting the
// step ends glibc's own adjustment of the size above which a block is mapped
// on its own, which would otherwise rise to the largest block freed: fixed at
// 1 MB, the text reader's 256 KB pieces stay in the arenas and the large
// matrices are still mapped and handed back whole when freed. Pages are
// taken only as they are touched, so the peak memory stays as it was.
void SetAllocatorSteps();

}  // namespace arflow
