#pragma once

// The matrix toolkit: containers, the pivot floor and the sweep, and the
// column statistics of the covariance estimation.

#include "toolkit/column_statistics.h"
#include "toolkit/containers.h"
#include "toolkit/floating_point_faults.h"
#include "toolkit/real.h"
#include "toolkit/sweep.h"
