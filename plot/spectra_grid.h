#pragma once

// What one grid of panels shows: a measure's table off the diagonal and the
// model's power spectra on it, each panel's curve with the range it is drawn
// on, and the frequency axis in the unit the user chose.

#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "analysis/results/result_set.h"

namespace arflow {

struct FrequencyAxis {
  double samplingRate = 0;  // Hz; 0 for cycles per sample

  double Scale() const { return samplingRate > 0 ? samplingRate : 1; }
  QString Unit() const { return samplingRate > 0 ? QStringLiteral("Hz") : QStringLiteral("cycles/sample"); }
  // "0.125 cycles/sample", "31.25 Hz".
  QString Format(double cyclesPerSample) const;
};

struct PanelCurve {
  std::span<const real> values;  // one per frequency index; empty when there is nothing to draw
  real bottom = 0;               // the values at the panel's lower and upper edge
  real top = 1;
  bool logScale = false;  // values are log10 of the power
  // Off the diagonal, when the results have them: the null threshold (NaN
  // where unknown) and the confidence interval, each like `values`.
  std::span<const real> threshold{};
  std::span<const real> low{};
  std::span<const real> high{};
};

class SpectraGrid {
 public:
  // `results` must outlive the grid.
  SpectraGrid(const ResultSet& results, Measure measure);

  int32_t NV() const { return results_->NV(); }
  int32_t NumLines() const { return results_->NumLines(); }
  Measure measure() const { return measure_; }
  // The file name of the results without folder and suffix: "subj1".
  QString Name() const;
  // "iCoh · subj1"
  QString Title() const;
  // Series k's channel name when the model record names the channels, else
  // its number; and the widest of them.
  QString SeriesName(int32_t k) const;
  QString WidestSeriesName() const;
  // The sampling rate the model record states, or 0.
  double RecordedSamplingRate() const;
  // "iCoh from 2 to 1", or "Power spectrum of series 3" on the diagonal; with
  // names, "iCoh from Fz to Cz" and "Power spectrum of Pz".
  QString PanelName(int32_t to, int32_t from) const;
  // The panel in row `to`, column `from`: the influence of series `from` on
  // series `to`, on the shared scale 0 to Top(); the diagonal on its own log
  // scale.
  PanelCurve Curve(int32_t to, int32_t from) const;
  // The top of the measure's shared scale: 1 for a measure bounded by one
  // (BoundedByOne), else the round number (1, 2, 2.5 or 5 times a power of
  // ten) at or above its largest value and threshold off the diagonal.
  real Top() const { return top_; }
  // The value at frequency index T (the power itself on the diagonal), or
  // nothing when the panel has no data or no value is known there.
  std::optional<real> ValueAt(int32_t to, int32_t from, int32_t T) const;
  // The null threshold and the p-value at frequency index T off the
  // diagonal, where the results have them.
  std::optional<real> ThresholdAt(int32_t to, int32_t from, int32_t T) const;
  std::optional<real> PValueAt(int32_t to, int32_t from, int32_t T) const;
  // Whether the panels have thresholds, and intervals (only when worked out in memory).
  bool HasThresholds() const { return results_->significance(measure_).has_value(); }
  bool HasIntervals() const { return HasThresholds() && results_->significance(measure_)->low.has_value(); }

 private:
  const ResultSet* results_;
  Measure measure_;
  real top_ = 1;
  std::vector<std::vector<real>> logPower_;  // per series; NaN where the power isn't positive
  std::vector<std::pair<real, real>> logRange_;
};

}  // namespace arflow
