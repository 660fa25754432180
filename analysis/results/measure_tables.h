#pragma once

// The tables of the measures beside iCoh and gPDC, in the connectivity-table
// format (analysis/exact/connectivity_table_writer.h), so that every reader
// of the tables reads them:
// - NAME-PDC.txt, NAME-DTF.txt, ... (the measure's `table` name): one line
//   per frequency, from zero, with the formula's value at every pair, the
//   diagonal and frequency zero among them;
// - NAME-GC.txt, conditional Granger causality: the header, then one line of
//   the strengths ln(Σ̃_ii / Σ_ii) and one of the p-values of their F test.
// - NAME-PDC-threshold.txt, NAME-DTF-threshold.txt, ...: a spectral
//   measure's null threshold at every pair and frequency, 0 on the diagonal
//   (PDC's with --significance asymptotic, each measure's with surrogate);
// - NAME-GC-threshold.txt, with --significance surrogate: the header, then
//   one line of the surrogates' thresholds of the strengths and one of the
//   strengths' p-values among the surrogates (0 and 1 on the diagonal).
// The value under the label "[a>b]" is that of source a and target b.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/model/conditional_granger.h"
#include "analysis/model/model_measures.h"

namespace arflow {

inline constexpr std::string_view kPdcThresholdSuffix = "-PDC-threshold.txt";

// "-PDC.txt" and so on.
std::string MeasureTableSuffix(ModelMeasure measure);
// "-PDC-threshold.txt" and so on.
std::string MeasureThresholdSuffix(ModelMeasure measure);

// `values` in the layout of the measures: element (t * NV + i) * NV + j for
// source j and target i. Throws FileError.
void WriteMeasureTable(const std::string& path, int32_t series, int32_t n_freqs, const std::vector<double>& values);

void WriteGrangerTable(const std::string& path, const GrangerCausality& granger);

// `threshold` and `p` one per pair, element i * NV + j; the diagonal is
// written as 0 and 1.
void WriteGrangerThresholdTable(const std::string& path, int32_t series, const std::vector<double>& threshold,
                                const std::vector<double>& p);

}  // namespace arflow
