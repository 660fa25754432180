#pragma once

// The connectivity analysis: the MVAR fit, the transfer matrices, the iCoh and
// gPDC measures, the connectivity-table writer and the analysis run.

#include "analysis/connectivity_table_writer.h"
#include "analysis/result_names.h"
