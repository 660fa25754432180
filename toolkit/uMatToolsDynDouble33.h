#pragma once

// The matrix toolkit: containers, the pivot floor and the sweep, the column
// statistics of the covariance estimation and the sample reader.

#include "toolkit/column_statistics.h"
#include "toolkit/containers.h"
#include "toolkit/floating_point_faults.h"
#include "toolkit/real.h"
#include "toolkit/sample_reader.h"
#include "toolkit/sweep.h"