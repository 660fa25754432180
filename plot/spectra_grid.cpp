/*
 * Prepares what a grid of spectrum panels draws from a result set. The constructor works out,
 * once, the shared top of the measure's scale and, for each series, the log10 power with its
 * padded range. The accessors then hand out spans into the result set or into those stored logs,
 * so the result set has to outlive the grid. Curve gives a panel's drawable values and scale,
 * while ValueAt, ThresholdAt and PValueAt answer queries at one frequency index, turning unknown
 * values into nothing.
 */
#include "plot/spectra_grid.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <limits>

namespace arflow {

QString FrequencyAxis::Format(double cyclesPerSample) const {
  return QString::number(cyclesPerSample * Scale(), 'g', 4) + QLatin1Char(' ') + Unit();
}

namespace {

// The round number at or above `largest`: 1, 2, 2.5 or 5 times a power of ten.
real RoundTop(real largest) {
  // A maximum that is zero, negative, NaN or infinite falls back to a top of 1.
  if (!(largest > 0) || !std::isfinite(largest)) return 1;
  // For a largest value of 3.7 the decade is 1 and the first step at or above it is 5. For 0.012
  // the decade is 0.01 and the top is 0.02.
  const real decade = std::pow(10.0, std::floor(std::log10(largest)));
  for (const real step : {1.0, 2.0, 2.5, 5.0, 10.0})
    if (step * decade >= largest) return step * decade;
  return 10 * decade;
}

// The largest finite value of the pairs off the diagonal.
real LargestOffDiagonal(const ConnectivityTable& table, real largest) {
  // Series are numbered 1 to NV. The diagonal is skipped because it is drawn from the power
  // spectra, on a scale of its own.
  for (int32_t from = 1; from <= table.NV; ++from)
    for (int32_t to = 1; to <= table.NV; ++to) {
      if (from == to) continue;
      for (const real v : table.Spectrum(from, to))
        if (std::isfinite(v)) largest = std::max(largest, v);
    }
  return largest;
}

}  // namespace

SpectraGrid::SpectraGrid(const ResultSet& results, Measure measure) : results_(&results), measure_(measure) {
  // A measure bounded by one keeps top_ at 1. For the other measures the thresholds join the
  // values, so that a threshold line never runs above the panel's top.
  if (const auto& table = results.table(measure); table && !BoundedByOne(measure)) {
    real largest = LargestOffDiagonal(*table, 0);
    if (const auto& significance = results.significance(measure))
      largest = LargestOffDiagonal(significance->threshold, largest);
    top_ = RoundTop(largest);
  }
  // Without power spectra logPower_ stays empty, and Curve then returns an empty curve for each
  // diagonal panel.
  if (!results.power) return;
  const PowerSpectra& power = *results.power;
  for (int32_t i = 1; i <= power.NV; ++i) {
    std::vector<real> logs;
    logs.reserve(static_cast<std::size_t>(power.n_freqs));
    real lo = std::numeric_limits<real>::infinity();
    real hi = -lo;
    for (const real s : power.Spectrum(i)) {
      // Power that is zero, negative or not finite has no logarithm. It becomes NaN and is left
      // out of lo and hi.
      const real v = s > 0 && std::isfinite(s) ? std::log10(s) : std::numeric_limits<real>::quiet_NaN();
      logs.push_back(v);
      if (std::isfinite(v)) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
    }
    // A little room above and below, and at least one decade, so that a flat
    // spectrum is drawn flat rather than blown up to fill the panel.
    if (lo > hi) lo = hi = 0;
    // Logs from -2 to 0 pad by 0.1 to -2.1 to 0.1. Logs from 1.2 to 1.4 pad to 1.19 to 1.41 and
    // are then widened to 0.8 to 1.8 around their middle, 1.3. A series without any finite log was
    // set to 0 to 0 and ends as -0.5 to 0.5.
    const real pad = 0.05 * (hi - lo);
    lo -= pad;
    hi += pad;
    if (hi - lo < 1) {
      const real middle = (hi + lo) / 2;
      lo = middle - 0.5;
      hi = middle + 0.5;
    }
    logPower_.push_back(std::move(logs));
    logRange_.emplace_back(lo, hi);
  }
}

// The stem is decoded from the local 8-bit file-name encoding and cut to the part after its last
// folder.
QString SpectraGrid::Name() const { return QFileInfo(QFile::decodeName(results_->stem.c_str())).fileName(); }

QString SpectraGrid::Title() const {
  return QString::fromLatin1(MeasureName(measure_)) + QStringLiteral(" · ") + Name();
}

QString SpectraGrid::SeriesName(int32_t k) const {
  const std::optional<ModelRecord>& record = results_->record;
  // Channel names are used only when their count equals NV; otherwise every series falls back to
  // its number. k counts from 1.
  if (!record || static_cast<int32_t>(record->source.channels.size()) != NV()) return QString::number(k);
  return QString::fromStdString(record->source.channels[static_cast<std::size_t>(k - 1)]);
}

QString SpectraGrid::WidestSeriesName() const {
  QString widest;
  for (int32_t k = 1; k <= NV(); ++k) {
    // Length is counted in characters, not pixels, and among names of equal length the first is
    // kept.
    if (SeriesName(k).size() > widest.size()) widest = SeriesName(k);
  }
  return widest;
}

double SpectraGrid::RecordedSamplingRate() const {
  const std::optional<ModelRecord>& record = results_->record;
  return record && record->source.sampling_rate_hz ? *record->source.sampling_rate_hz : 0;
}

QString SpectraGrid::PanelName(int32_t to, int32_t from) const {
  // A series counts as named when its name differs from its plain number. The "series" wording is
  // kept only when neither series of the panel is named.
  const bool named = SeriesName(to) != QString::number(to) || SeriesName(from) != QString::number(from);
  if (to == from) {
    return named ? QStringLiteral("Power spectrum of %1").arg(SeriesName(to))
                 : QStringLiteral("Power spectrum of series %1").arg(to);
  }
  return QStringLiteral("%1 from %2 to %3")
      .arg(QString::fromLatin1(MeasureName(measure_)), SeriesName(from), SeriesName(to));
}

// Diagonal panels point into the logs kept by the constructor, with their own range and log scale.
// Other panels point into the result set's table on the shared scale 0 to top_, read as
// Spectrum(from, to). Their threshold and interval spans stay empty when the results lack them.
PanelCurve SpectraGrid::Curve(int32_t to, int32_t from) const {
  if (to == from) {
    if (logPower_.empty()) return {};
    const auto& range = logRange_[static_cast<std::size_t>(to - 1)];
    return {logPower_[static_cast<std::size_t>(to - 1)], range.first, range.second, true};
  }
  const auto& table = results_->table(measure_);
  if (!table) return {};
  PanelCurve curve{table->Spectrum(from, to), 0, top_, false};
  if (const auto& significance = results_->significance(measure_)) {
    curve.threshold = significance->threshold.Spectrum(from, to);
    // Both bounds must be present, so low and high are either both set or both empty.
    if (significance->low && significance->high) {
      curve.low = significance->low->Spectrum(from, to);
      curve.high = significance->high->Spectrum(from, to);
    }
  }
  return curve;
}

std::optional<real> SpectraGrid::ValueAt(int32_t to, int32_t from, int32_t T) const {
  if (T < 1 || T > NumLines()) return std::nullopt;
  if (to == from) {
    if (!results_->power) return std::nullopt;
    // T counts from 1 while the spectrum is indexed from 0. The raw power is returned here, not
    // its log.
    return results_->power->Spectrum(to)[T - 1];
  }
  const auto& table = results_->table(measure_);
  if (!table) return std::nullopt;
  // NaN stands where no value is known, at frequency zero without a model.
  const real value = table->Value(T, from, to);
  if (std::isnan(value)) return std::nullopt;
  return value;
}

namespace {

std::optional<real> KnownValue(const std::optional<ConnectivityTable>& table, int32_t to, int32_t from, int32_t T) {
  // Unlike ValueAt, this also drops infinite values. A diagonal panel never has a threshold or a
  // p-value.
  if (!table || to == from || T < 1 || T > table->NumLines) return std::nullopt;
  const real value = table->Value(T, from, to);
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

std::optional<real> SpectraGrid::ThresholdAt(int32_t to, int32_t from, int32_t T) const {
  const auto& significance = results_->significance(measure_);
  if (!significance) return std::nullopt;
  return KnownValue(significance->threshold, to, from, T);
}

std::optional<real> SpectraGrid::PValueAt(int32_t to, int32_t from, int32_t T) const {
  const auto& significance = results_->significance(measure_);
  if (!significance) return std::nullopt;
  return KnownValue(significance->pValue, to, from, T);
}

}  // namespace arflow
