#pragma once

// FFTW's planner is not reentrant: every plan of the process is made and
// destroyed under this one lock, whichever part of arflow (or a Python
// caller's threads) makes it. Plans, once made, are executed from any thread.

#include <mutex>

namespace arflow {

std::mutex& FftwPlannerLock();

}  // namespace arflow
