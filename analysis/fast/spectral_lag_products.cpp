#include "analysis/fast/spectral_lag_products.h"

#include <cblas.h>
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <numbers>

#include "analysis/fast/fftw_planner.h"
#include "toolkit/floating_point_faults.h"
#include "toolkit/parallel_for.h"

namespace arflow {

namespace {

// The blocks are summed per frequency in chunks of this many, in their
// order: each chunk's blocks transformed on every core, then each
// frequency's sum over the chunk one complex matrix product, the
// frequencies on every core. The chunk is fixed, so each frequency's sum is
// the same for any number of threads, and long, the products' inner
// dimension. Groups of blocks each summed on their own would hold a set of
// per-frequency sums and buffers each: for 64 series over 10^6 samples, 4
// groups held 100 MB on 4 cores and the run took 1.7 s, against 27 MB and
// 1.5 s; 200 trials of 32 series took as long in 6 groups and 12 MB as in
// chunks and 5 MB.
constexpr int32_t kChunkBlocks = 64;
// Blocks that one index of a chunk transforms, with buffers of its own.
constexpr int32_t kBlocksPerTask = 4;

int32_t TransformLength(int32_t maxlag) {
  int32_t n = 32;
  while (n < 4 * maxlag) n *= 2;
  return n;
}

struct FftwFree {
  void operator()(void* p) const { fftw_free(p); }
};
template <typename T>
using FftwBuffer = std::unique_ptr<T[], FftwFree>;

template <typename T>
FftwBuffer<T> Allocate(std::size_t count) {
  FftwBuffer<T> buffer(static_cast<T*>(fftw_malloc(sizeof(T) * count)));
  if (buffer == nullptr) throw std::bad_alloc();
  return buffer;
}

// The transform of one block of N samples of NV series, its samples as the
// record holds them, row after row (sample s of series i at s NV + i), so
// that it is copied in whole rows, into a chunk's spectra: frequency f of
// series i at f frequency_stride + i from the block's place. The places of
// a chunk's blocks lie a multiple of 64 bytes apart, as aligned as the
// spectra planned with, which new-array execution requires.
class BlockPlan {
 public:
  BlockPlan(int32_t N, int32_t NV, std::size_t frequency_stride, double* in, fftw_complex* out) {
    const fftw_iodim transform{N, NV, static_cast<int>(frequency_stride)};
    const fftw_iodim series{NV, 1, 1};
    std::lock_guard<std::mutex> lock(FftwPlannerLock());
    plan_ = fftw_plan_guru_dft_r2c(1, &transform, 1, &series, in, out, FFTW_ESTIMATE);
  }
  BlockPlan(const BlockPlan&) = delete;
  BlockPlan& operator=(const BlockPlan&) = delete;
  ~BlockPlan() {
    std::lock_guard<std::mutex> lock(FftwPlannerLock());
    fftw_destroy_plan(plan_);
  }

  void Execute(double* in, fftw_complex* out) const { fftw_execute_dft_r2c(plan_, in, out); }

 private:
  fftw_plan plan_;
};

}  // namespace

bool SpectralProductsAreCheaper(int32_t NV, int32_t maxlag) {
  const double N = TransformLength(maxlag);
  const double L = N - maxlag;
  const double spectral = 4.0 * NV * NV * (N / 2 + 1) / L + 5.0 * NV * N * std::log2(N) / L;
  return spectral < static_cast<double>(NV) * NV * (maxlag + 1);
}

namespace {

// The operations of the spectral sums of `blocks` blocks against those of
// the time domain's products of `samples` samples.
bool SpectralBlocksAreCheaper(int32_t NV, int32_t maxlag, int64_t blocks, int64_t samples) {
  const double N = TransformLength(maxlag);
  // The blocks' products and transforms, and once for the record the
  // transform back to the lags.
  const double F = N / 2 + 1;
  const double spectral = (4.0 * NV * NV * F + 5.0 * NV * N * std::log2(N)) * static_cast<double>(blocks) +
                          2.0 * NV * NV * F * (maxlag + 1);
  return spectral < static_cast<double>(NV) * NV * (maxlag + 1) * static_cast<double>(samples);
}

// A block of own samples t0..t0+own-1, each paired with the samples up to
// maxlag before it, of which the `history` just before t0 are the record's
// and any earlier count as zero.
struct Block {
  int64_t t0;
  int32_t own;
  int32_t history;
};

// The record's blocks: its samples from maxlag+1 on, each block with its
// whole history.
std::vector<Block> RecordBlocks(int32_t NT, int32_t maxlag) {
  const int32_t L = TransformLength(maxlag) - maxlag;
  std::vector<Block> blocks;
  for (int64_t t0 = maxlag + 1; t0 <= NT; t0 += L)
    blocks.push_back({t0, static_cast<int32_t>(std::min<int64_t>(L, int64_t{NT} + 1 - t0)), maxlag});
  return blocks;
}

// Each trial's blocks from its first sample on, no history before it: every
// lag stays inside its trial.
std::vector<Block> TrialBlocks(const std::vector<TrialSpan>& spans, int32_t maxlag) {
  const int32_t L = TransformLength(maxlag) - maxlag;
  std::vector<Block> blocks;
  for (const TrialSpan& span : spans) {
    for (int32_t t0 = span.first; t0 <= span.last(); t0 += L)
      blocks.push_back({t0, std::min(L, span.last() + 1 - t0), std::min(maxlag, t0 - span.first)});
  }
  return blocks;
}

// The lag products of the blocks' own samples with their histories, summed
// over the blocks in their order, a chunk at a time.
std::vector<double> BlocksLagProducts(const Matrix& X, const std::vector<Block>& blocks, int32_t maxlag,
                                      const RunProgress& progress) {
  const int32_t NV = X.NC;
  const int32_t N = TransformLength(maxlag);
  const int32_t F = N / 2 + 1;
  const std::size_t square = static_cast<std::size_t>(NV) * NV;
  // A block's place in the chunk's spectra: NV values, padded to 64 bytes.
  const std::size_t place = (static_cast<std::size_t>(NV) + 3) / 4 * 4;
  const std::size_t frequency_stride = kChunkBlocks * place;
  const std::size_t spectra_size = frequency_stride * F;
  // Y: the blocks' own samples; U: the blocks with their histories.
  auto own_spectra = Allocate<fftw_complex>(spectra_size);
  auto history_spectra = Allocate<fftw_complex>(spectra_size);
  const std::size_t block_size = static_cast<std::size_t>(N) * NV;
  const auto planned_in = Allocate<double>(block_size);
  const BlockPlan plan(N, NV, frequency_stride, planned_in.get(), own_spectra.get());

  // Per frequency f, the sum over the blocks of conj(Y(f)) U(f)'.
  std::vector<std::complex<double>> total(square * F);
  const auto count = static_cast<int64_t>(blocks.size());
  for (int64_t first = 0; first < count; first += kChunkBlocks) {
    const auto in_chunk = static_cast<int32_t>(std::min<int64_t>(kChunkBlocks, count - first));
    ParallelFor((in_chunk + kBlocksPerTask - 1) / kBlocksPerTask, [&](int32_t task) {
      ClearFloatingPointFaults();
      auto history = Allocate<double>(block_size);
      auto own = Allocate<double>(block_size);
      const std::size_t row_bytes = sizeof(double) * NV;
      for (int32_t b = task * kBlocksPerTask; b < std::min(in_chunk, (task + 1) * kBlocksPerTask); ++b) {
        const Block& block = blocks[static_cast<std::size_t>(first + b)];
        // Rows skip..maxlag+own-1 hold the samples from t0 - maxlag +
        // skip on; the rest is zero.
        const int32_t skip = maxlag - block.history;
        const int32_t rows = maxlag + block.own;
        double* u = history.get();
        double* y = own.get();
        std::fill(u, u + static_cast<std::size_t>(skip) * NV, 0.0);
        std::fill(y, y + static_cast<std::size_t>(maxlag) * NV, 0.0);
        for (int32_t s = skip; s < rows; ++s) {
          const double* x = X[static_cast<int32_t>(block.t0 - maxlag + s)].data();
          std::memcpy(u + static_cast<std::size_t>(s) * NV, x, row_bytes);
          if (s >= maxlag) std::memcpy(y + static_cast<std::size_t>(s) * NV, x, row_bytes);
        }
        std::fill(u + static_cast<std::size_t>(rows) * NV, u + block_size, 0.0);
        std::fill(y + static_cast<std::size_t>(rows) * NV, y + block_size, 0.0);
        plan.Execute(u, history_spectra.get() + static_cast<std::size_t>(b) * place);
        plan.Execute(y, own_spectra.get() + static_cast<std::size_t>(b) * place);
      }
      RaiseFloatingPointFaults();
    });
    ParallelFor(F, [&](int32_t f) {
      ClearFloatingPointFaults();
      const std::complex<double> one = 1.0;
      const std::size_t at = static_cast<std::size_t>(f) * frequency_stride;
      cblas_zgemm(CblasRowMajor, CblasConjTrans, CblasNoTrans, NV, NV, in_chunk, &one, own_spectra[at],
                  static_cast<int>(place), history_spectra[at], static_cast<int>(place), &one, &total[square * f], NV);
      RaiseFloatingPointFaults();
    });
    if (progress) progress(static_cast<double>(first + in_chunk) / static_cast<double>(count));
  }
  // r(k) = (1/N) sum_f R(f) w^(fk), R(f) = conj(total(f)) and R(N-f) =
  // conj(R(f)) for real samples: the frequencies 0 and N/2 once, the others
  // twice, by their real parts.
  std::vector<double> cosine(static_cast<std::size_t>(maxlag + 1) * F), sine(cosine.size());
  ParallelFor(maxlag + 1, [&](int32_t k) {
    for (int32_t f = 0; f < F; ++f) {
      const int64_t turn = (int64_t{f} * k) % N;
      const long double angle = 2 * std::numbers::pi_v<long double> * static_cast<long double>(turn) / N;
      const double weight = (f == 0 || f == N / 2) ? 1.0 : 2.0;
      cosine[static_cast<std::size_t>(k) * F + f] = static_cast<double>(weight * std::cos(angle) / N);
      sine[static_cast<std::size_t>(k) * F + f] = static_cast<double>(weight * std::sin(angle) / N);
    }
  });
  ClearFloatingPointFaults();
  // The elements in chunks on every core, each chunk's spectra gathered
  // first (the frequencies of one element lie NV^2 apart).
  const std::size_t stride = static_cast<std::size_t>(NV) * (maxlag + 1);
  std::vector<double> products(static_cast<std::size_t>(NV) * stride, 0.0);
  constexpr std::size_t kChunk = 64;
  const auto chunks = static_cast<int32_t>((square + kChunk - 1) / kChunk);
  ParallelFor(chunks, [&](int32_t chunk) {
    ClearFloatingPointFaults();
    const std::size_t from = static_cast<std::size_t>(chunk) * kChunk;
    const std::size_t to = std::min(square, from + kChunk);
    std::vector<std::complex<double>> spectra((to - from) * F);
    for (int32_t f = 0; f < F; ++f)
      for (std::size_t e = from; e < to; ++e) spectra[(e - from) * F + f] = total[square * f + e];
    for (std::size_t e = from; e < to; ++e) {
      const std::complex<double>* q = &spectra[(e - from) * F];
      for (int32_t k = 0; k <= maxlag; ++k) {
        const double* c = &cosine[static_cast<std::size_t>(k) * F];
        const double* si = &sine[static_cast<std::size_t>(k) * F];
        double value = 0;
        for (int32_t f = 0; f < F; ++f) value += q[f].real() * c[f] + q[f].imag() * si[f];
        products[(e / NV) * stride + static_cast<std::size_t>(k) * NV + e % NV] = value;
      }
    }
    RaiseFloatingPointFaults();
  });
  return products;
}

}  // namespace

bool SpectralProductsAreCheaper(int32_t NV, int32_t maxlag, const std::vector<TrialSpan>& spans) {
  const int64_t L = TransformLength(maxlag) - maxlag;
  int64_t blocks = 0;
  int64_t samples = 0;
  for (const TrialSpan& span : spans) {
    blocks += (span.length + L - 1) / L;
    samples += span.length;
  }
  return SpectralBlocksAreCheaper(NV, maxlag, blocks, samples);
}

std::vector<double> SpectralLagProducts(const Matrix& X, int32_t maxlag, const RunProgress& progress) {
  return BlocksLagProducts(X, RecordBlocks(X.NR, maxlag), maxlag, progress);
}

std::vector<double> PooledSpectralLagProducts(const Matrix& X, const std::vector<TrialSpan>& spans, int32_t maxlag,
                                              const RunProgress& progress) {
  return BlocksLagProducts(X, TrialBlocks(spans, maxlag), maxlag, progress);
}

}  // namespace arflow
