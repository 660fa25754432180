#pragma once

// The connectivity analysis: the MVAR fit, the transfer matrices, the iCoh and
// gPDC measures, the connectivity-table writer and the analysis run.

#include "analysis/exact/analysis_run.h"
#include "analysis/exact/connectivity_table_writer.h"
#include "analysis/exact/measures.h"
#include "analysis/exact/mvar_fit.h"
#include "analysis/exact/result_names.h"
#include "analysis/exact/transfer_matrices.h"
