#pragma once

// The matrix toolkit: containers, the pivot floor and the sweep, the column
// statistics of the covariance estimation, the sample reader, the model file
// writer and the value text of the result files.

#include "toolkit/column_statistics.h"
#include "toolkit/containers.h"
#include "toolkit/file_error.h"
#include "toolkit/floating_point_faults.h"
#include "toolkit/model_writer.h"
#include "toolkit/real.h"
#include "toolkit/sample_reader.h"
#include "toolkit/sweep.h"
#include "toolkit/value_text.h"
