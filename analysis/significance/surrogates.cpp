#include "analysis/significance/surrogates.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>
#include <random>
#include <stdexcept>
#include <string>

#include "analysis/fast/fftw_planner.h"
#include "analysis/model/fit.h"
#include "analysis/model/transfer_function.h"
#include "analysis/model/var_model.h"
#include "analysis/significance/significance.h"
#include "analysis/significance/surrogate_statistics.h"
#include "toolkit/parallel_for.h"

namespace arflow {

namespace {

struct Buffers {
  explicit Buffers(int32_t NT)
      : real(static_cast<double*>(fftw_malloc(sizeof(double) * static_cast<std::size_t>(NT)))),
        spectrum(static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * (static_cast<std::size_t>(NT) / 2 + 1)))) {
    if (real == nullptr || spectrum == nullptr) throw std::bad_alloc();
  }
  ~Buffers() {
    fftw_free(real);
    fftw_free(spectrum);
  }
  Buffers(const Buffers&) = delete;
  Buffers& operator=(const Buffers&) = delete;

  double* real;
  fftw_complex* spectrum;
};

struct Plans {
  explicit Plans(int32_t NT) : buffers(NT) {
    std::lock_guard<std::mutex> lock(FftwPlannerLock());
    forward = fftw_plan_dft_r2c_1d(NT, buffers.real, buffers.spectrum, FFTW_ESTIMATE);
    backward = fftw_plan_dft_c2r_1d(NT, buffers.spectrum, buffers.real, FFTW_ESTIMATE);
  }
  ~Plans() {
    std::lock_guard<std::mutex> lock(FftwPlannerLock());
    fftw_destroy_plan(forward);
    fftw_destroy_plan(backward);
  }
  Plans(const Plans&) = delete;
  Plans& operator=(const Plans&) = delete;

  Buffers buffers;
  fftw_plan forward;
  fftw_plan backward;
};

// The rows of `span` of each series of samples, phase-randomised into the
// same rows of out.
void Randomize(const Matrix& samples, const TrialSpan& span, const Plans& plans, Buffers& work,
               std::mt19937_64& random, Matrix& out) {
  const int32_t NT = span.length;
  const int32_t before = span.first - 1;
  std::uniform_real_distribution<double> phase(0, 2 * std::numbers::pi);
  for (int32_t j = 1; j <= samples.NC; ++j) {
    for (int32_t t = 1; t <= NT; ++t) work.real[t - 1] = samples[before + t][j];
    fftw_execute_dft_r2c(plans.forward, work.real, work.spectrum);
    // Frequency zero keeps the mean and, for an even length, the Nyquist
    // term stays real; every other term gets a phase of its own.
    for (int32_t k = 1; k <= (NT - 1) / 2; ++k) {
      const std::complex<double> z(work.spectrum[k][0], work.spectrum[k][1]);
      const std::complex<double> turned = std::polar(std::abs(z), phase(random));
      work.spectrum[k][0] = turned.real();
      work.spectrum[k][1] = turned.imag();
    }
    fftw_execute_dft_c2r(plans.backward, work.spectrum, work.real);
    for (int32_t t = 1; t <= NT; ++t) out[before + t][j] = work.real[t - 1] / NT;
  }
}

std::mt19937_64 StreamOf(uint64_t seed, int32_t index) {
  std::seed_seq sequence{static_cast<uint32_t>(seed), static_cast<uint32_t>(seed >> 32),
                         static_cast<uint32_t>(index)};
  return std::mt19937_64(sequence);
}

// The stream of trial `trial` (0-based) of draw `index`: the draw's own for
// the first trial, so that one recording draws what it always drew, and one
// of (seed, index, trial) for each further trial, so that a trial's draw
// depends on neither the other trials nor the thread that makes it.
std::mt19937_64 StreamOf(uint64_t seed, int32_t index, std::size_t trial) {
  if (trial == 0) return StreamOf(seed, index);
  std::seed_seq sequence{static_cast<uint32_t>(seed), static_cast<uint32_t>(seed >> 32),
                         static_cast<uint32_t>(index), static_cast<uint32_t>(trial)};
  return std::mt19937_64(sequence);
}

// The transforms of every trial length, made once and shared by the draws
// (FFTW's execution with new arrays is safe on any thread).
class TrialPlans {
 public:
  explicit TrialPlans(const std::vector<TrialSpan>& spans) {
    for (const TrialSpan& span : spans) {
      if (plans_.count(span.length) == 0) plans_.emplace(span.length, std::make_unique<Plans>(span.length));
      longest_ = std::max(longest_, span.length);
    }
  }
  const Plans& Of(int32_t length) const { return *plans_.at(length); }
  int32_t longest() const { return longest_; }

 private:
  std::map<int32_t, std::unique_ptr<Plans>> plans_;
  int32_t longest_ = 0;
};

// One draw: each trial phase-randomised on its own, from its own stream.
void RandomizeTrials(const Matrix& samples, const std::vector<TrialSpan>& spans, const TrialPlans& plans,
                     Buffers& work, uint64_t seed, int32_t index, Matrix& out) {
  for (std::size_t k = 0; k < spans.size(); ++k) {
    std::mt19937_64 random = StreamOf(seed, index, k);
    Randomize(samples, spans[k], plans.Of(spans[k].length), work, random, out);
  }
}

// The fit of each surrogate, and of the data, that the settings ask for.
VarModel FitOf(Matrix samples, const SurrogateSettings& settings) {
  FitOptions options;
  options.method = settings.method;
  options.trials = settings.trials;
  return Fit(std::move(samples), settings.order, options);
}

}  // namespace

Matrix PhaseRandomized(const Matrix& samples, uint64_t seed, int32_t index, const Trials& trials) {
  const std::vector<TrialSpan> spans = SpansOf(trials, samples.NR);
  const TrialPlans plans(spans);
  Buffers work(plans.longest());
  Matrix out;
  Create1(samples.NR, samples.NC, out);
  RandomizeTrials(samples, spans, plans, work, seed, index, out);
  return out;
}

SurrogateSignificance SurrogateThresholds(const Matrix& samples, const SurrogateSettings& settings,
                                          const std::function<void(double)>& progress) {
  if (!(settings.alpha > 0 && settings.alpha <= 0.5)) {
    throw std::invalid_argument("the significance level alpha must lie in (0, 0.5], not " +
                                std::to_string(settings.alpha));
  }
  if (settings.surrogates < 20) {
    throw std::invalid_argument("at least 20 surrogates are needed for a threshold, not " +
                                std::to_string(settings.surrogates));
  }
  for (std::size_t n = 0; n < settings.measures.size(); ++n)
    if (std::find(settings.measures.begin(), settings.measures.begin() + static_cast<std::ptrdiff_t>(n),
                  settings.measures[n]) != settings.measures.begin() + static_cast<std::ptrdiff_t>(n))
      throw std::invalid_argument("the surrogates' measure " + std::string(NameOf(settings.measures[n]).name) +
                                  " is asked for twice");
  const int32_t NV = samples.NC;
  const int32_t F = settings.n_freqs;
  // Each surrogate's values in a row of its own, so that the threads only
  // decide who computes a row, never what is in it.
  std::vector<SurrogateValues> values(static_cast<std::size_t>(settings.surrogates));
  const std::vector<TrialSpan> spans = SpansOf(settings.trials, samples.NR);
  const TrialPlans plans(spans);

  const int32_t threads = settings.threads > 0 ? settings.threads : ThreadLimit();
  ParallelFor(
      settings.surrogates,
      [&](int32_t s) {
        Buffers buffers(plans.longest());
        Matrix surrogate;
        Create1(samples.NR, NV, surrogate);
        RandomizeTrials(samples, spans, plans, buffers, settings.seed, s, surrogate);
        const VarModel model = FitOf(std::move(surrogate), settings);
        values[static_cast<std::size_t>(s)] = SurrogateValuesOf(model, F, settings.measures);
      },
      progress, threads);

  // The thresholds and p-values of the data's own measures.
  Matrix copy = CopyOf(samples);
  const SurrogateValues observed = SurrogateValuesOf(FitOf(std::move(copy), settings), F, settings.measures);
  SurrogateSignificance result;
  result.series = NV;
  result.frequencies = F;
  result.settings = settings;
  SummarizeSurrogates(values, observed, result);
  return result;
}

}  // namespace arflow
