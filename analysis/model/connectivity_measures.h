#pragma once

// The directed and undirected measures of a model beside iCoh and gPDC, on
// its route in double from its frequency response, every one squared:
//   PDC_ij   = |Ā_ij|² / Σ_k |Ā_kj|²                     (Baccalá and Sameshima 2001)
//   DTF_ij   = |H_ij|² / Σ_k |H_ik|²                     (Kamiński and Blinowska 1991)
//   gDTF_ij  = Σ_jj |H_ij|² / Σ_k Σ_kk |H_ik|²            (directed coherence)
//   ffDTF_ij = |H_ij(f)|² / Σ_f Σ_k |H_ik(f)|²            (full-frequency DTF)
//   dDTF_ij  = ffDTF_ij × partial coherence_ij           (Korzeniewska et al. 2003)
//   coherence_ij         = |S_ij|² / (S_ii S_jj),  S = H Σ Hᴴ
//   partial coherence_ij = |G_ij|² / (G_ii G_jj),  G = Āᴴ Σ⁻¹ Ā
// Each is returned in the layout of the frequency response: element
// (t * NV + i) * NV + j is the influence of series j on series i at frequency
// t / (2 n_freqs). Unlike the iCoh and gPDC tables, the diagonal holds the
// formula's value (a series' share of its own outflow or inflow, a
// coherence of 1), so that the shares of a column or a row sum to 1. The sum
// of ffDTF runs over the n_freqs frequencies computed.
//
// Each throws FloatingPointFault for an arithmetic fault, such as a zero
// noise variance or a 0 / 0; coherence, partial coherence and dDTF throw
// std::invalid_argument for a noise covariance that is not positive
// definite. Each frequency is computed on its own, on every core, with the
// same values for any number of threads.

#include <vector>

#include "analysis/model/frequency_response.h"
#include "toolkit/dense_matrix.h"

namespace arflow {

std::vector<double> PartialDirectedCoherence(const FrequencyResponse& response);
std::vector<double> DirectedTransferFunction(const FrequencyResponse& response);
std::vector<double> GeneralizedDirectedTransferFunction(const FrequencyResponse& response, const DenseMatrix& sigma);
std::vector<double> FullFrequencyDirectedTransferFunction(const FrequencyResponse& response);
std::vector<double> DirectDirectedTransferFunction(const FrequencyResponse& response, const DenseMatrix& sigma);
// The same from the ffDTF and the partial coherence of the response.
std::vector<double> DirectDirectedTransferFunction(std::vector<double> ffdtf, const std::vector<double>& partial);
std::vector<double> Coherence(const FrequencyResponse& response, const DenseMatrix& sigma);
std::vector<double> PartialCoherence(const FrequencyResponse& response, const DenseMatrix& sigma);

}  // namespace arflow
