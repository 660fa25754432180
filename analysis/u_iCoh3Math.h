#pragma once

// The connectivity analysis: the MVAR fit, the transfer matrices, the iCoh and
// gPDC measures, the connectivity-table writer and the analysis run.

#include "analysis/analysis_run.h"
#include "analysis/connectivity_table_writer.h"
#include "analysis/measures.h"
#include "analysis/mvar_fit.h"
#include "analysis/result_names.h"
#include "analysis/transfer_matrices.h"
