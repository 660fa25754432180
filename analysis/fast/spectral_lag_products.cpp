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
#include "toolkit/grouped_sum.h"
#include "toolkit/parallel_for.h"

namespace arflow {

namespace {

// How the blocks are shared: fixed groups of blocks, each summed in time
// order (GroupedSum), and the blocks transformed together, the inner
// dimension of each matrix product. A record's 4 groups keep two or four
// cores busy with 4 sets of per-frequency sums in memory (8 MB each for 64
// series at N = 256). Trials, short and many, take 6 groups of smaller
// batches: for 200 trials of 32 series, as quick as 8 groups of 32 blocks
// or of 8 (8 groups of 4 took 15% longer), in 12 MB.
struct Sharing {
  int32_t groups;
  int32_t batch;
};
constexpr Sharing kRecordSharing{4, 32};
constexpr Sharing kTrialSharing{6, 8};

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

// Transforms of `batch` blocks of N samples of NV series, each block's
// samples as the record holds them, row after row (block b's sample s of
// series i at (b N + s) NV + i), so that a block is copied in whole rows;
// frequency f of block b and series i at (f batch + b) NV + i, so that each
// frequency's values are a batch x NV row-major matrix.
class BatchPlan {
 public:
  BatchPlan(int32_t N, int32_t NV, int32_t batch) : N_(N), count_(static_cast<std::size_t>(batch) * NV) {
    auto in = Allocate<double>(count_ * N);
    auto out = Allocate<fftw_complex>(count_ * (N / 2 + 1));
    const fftw_iodim transform{N, NV, batch * NV};
    const fftw_iodim many[] = {{batch, N * NV, NV}, {NV, 1, 1}};
    std::lock_guard<std::mutex> lock(FftwPlannerLock());
    plan_ = fftw_plan_guru_dft_r2c(1, &transform, 2, many, in.get(), out.get(), FFTW_ESTIMATE);
  }
  BatchPlan(const BatchPlan&) = delete;
  BatchPlan& operator=(const BatchPlan&) = delete;
  ~BatchPlan() {
    std::lock_guard<std::mutex> lock(FftwPlannerLock());
    fftw_destroy_plan(plan_);
  }

  void Execute(double* in, fftw_complex* out) const { fftw_execute_dft_r2c(plan_, in, out); }
  std::size_t InputSize() const { return count_ * N_; }
  std::size_t OutputSize() const { return count_ * (N_ / 2 + 1); }

 private:
  int32_t N_;
  std::size_t count_;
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
bool SpectralBlocksAreCheaper(int32_t NV, int32_t maxlag, int64_t blocks, int64_t samples, Sharing sharing) {
  const double N = TransformLength(maxlag);
  const int64_t transformed = (blocks + sharing.batch - 1) / sharing.batch * sharing.batch;
  // The products of the blocks there are, the transforms of whole batches,
  // and once for the record the sums of the groups and their transform back
  // to the lags.
  const double F = N / 2 + 1;
  const double spectral = 4.0 * NV * NV * F * static_cast<double>(blocks) +
                          5.0 * NV * N * std::log2(N) * static_cast<double>(transformed) +
                          2.0 * NV * NV * F * (maxlag + 1 + sharing.groups);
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
// over the blocks in their order (in fixed groups).
std::vector<double> BlocksLagProducts(const Matrix& X, const std::vector<Block>& blocks, int32_t maxlag,
                                      Sharing sharing, const RunProgress& progress) {
  const int32_t NV = X.NC;
  const int32_t N = TransformLength(maxlag);
  const int32_t F = N / 2 + 1;
  const std::size_t square = static_cast<std::size_t>(NV) * NV;
  const BatchPlan plan(N, NV, sharing.batch);

  // Per group and frequency f, the sum over its blocks of conj(Y(f)) U(f)',
  // Y the block's own samples and U the block with its history.
  std::vector<std::complex<double>> total;
  const auto sum_blocks = [&] {
    total = GroupedSum<std::complex<double>>(
        static_cast<int64_t>(blocks.size()), sharing.groups, square * F,
        [&](int64_t from, int64_t to, std::vector<std::complex<double>>& sum) {
          // A batch short of its blocks transforms the rest too, unused: they
          // must hold numbers, not whatever the memory held.
          auto history = Allocate<double>(plan.InputSize());
          auto own = Allocate<double>(plan.InputSize());
          std::fill_n(history.get(), plan.InputSize(), 0.0);
          std::fill_n(own.get(), plan.InputSize(), 0.0);
          auto history_spectra = Allocate<fftw_complex>(plan.OutputSize());
          auto own_spectra = Allocate<fftw_complex>(plan.OutputSize());
          const std::size_t row_bytes = sizeof(double) * NV;
          for (int64_t batch = from; batch < to; batch += sharing.batch) {
            const int32_t in_batch = static_cast<int32_t>(std::min<int64_t>(sharing.batch, to - batch));
            for (int32_t b = 0; b < in_batch; ++b) {
              const Block& block = blocks[static_cast<std::size_t>(batch + b)];
              // Rows skip..maxlag+own-1 of the block's buffers hold the
              // samples from t0 - maxlag + skip on; the rest is zero.
              const int32_t skip = maxlag - block.history;
              const int32_t rows = maxlag + block.own;
              double* u = &history[static_cast<std::size_t>(b) * N * NV];
              double* y = &own[static_cast<std::size_t>(b) * N * NV];
              for (int32_t s = skip; s < rows; ++s) {
                const double* x = X[static_cast<int32_t>(block.t0 - maxlag + s)].data();
                std::memcpy(u + static_cast<std::size_t>(s) * NV, x, row_bytes);
                if (s >= maxlag) std::memcpy(y + static_cast<std::size_t>(s) * NV, x, row_bytes);
              }
              std::fill(u, u + static_cast<std::size_t>(skip) * NV, 0.0);
              std::fill(y, y + static_cast<std::size_t>(maxlag) * NV, 0.0);
              std::fill(u + static_cast<std::size_t>(rows) * NV, u + static_cast<std::size_t>(N) * NV, 0.0);
              std::fill(y + static_cast<std::size_t>(rows) * NV, y + static_cast<std::size_t>(N) * NV, 0.0);
            }
            plan.Execute(history.get(), history_spectra.get());
            plan.Execute(own.get(), own_spectra.get());
            const std::complex<double> one = 1.0;
            for (int32_t f = 0; f < F; ++f) {
              const std::size_t at = static_cast<std::size_t>(f) * sharing.batch * NV;
              cblas_zgemm(CblasRowMajor, CblasConjTrans, CblasNoTrans, NV, NV, in_batch, &one, own_spectra[at], NV,
                          history_spectra[at], NV, &one, &sum[square * f], NV);
            }
          }
        },
        progress);
  };
  // r(k) = (1/N) sum_f R(f) w^(fk), R(f) = conj(total(f)) and R(N-f) =
  // conj(R(f)) for real samples: the frequencies 0 and N/2 once, the others
  // twice, by their real parts.
  std::vector<double> cosine(static_cast<std::size_t>(maxlag + 1) * F), sine(cosine.size());
  const auto weigh = [&] {
    for (int32_t k = 0; k <= maxlag; ++k) {
      for (int32_t f = 0; f < F; ++f) {
        const int64_t turn = (int64_t{f} * k) % N;
        const long double angle = 2 * std::numbers::pi_v<long double> * static_cast<long double>(turn) / N;
        const double weight = (f == 0 || f == N / 2) ? 1.0 : 2.0;
        cosine[static_cast<std::size_t>(k) * F + f] = static_cast<double>(weight * std::cos(angle) / N);
        sine[static_cast<std::size_t>(k) * F + f] = static_cast<double>(weight * std::sin(angle) / N);
      }
    }
  };
  // The weights on a core that the groups leave free.
  RunAlongside(weigh, sum_blocks);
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
  return SpectralBlocksAreCheaper(NV, maxlag, blocks, samples, kTrialSharing);
}

std::vector<double> SpectralLagProducts(const Matrix& X, int32_t maxlag, const RunProgress& progress) {
  return BlocksLagProducts(X, RecordBlocks(X.NR, maxlag), maxlag, kRecordSharing, progress);
}

std::vector<double> PooledSpectralLagProducts(const Matrix& X, const std::vector<TrialSpan>& spans, int32_t maxlag,
                                              const RunProgress& progress) {
  return BlocksLagProducts(X, TrialBlocks(spans, maxlag), maxlag, kTrialSharing, progress);
}

}  // namespace arflow
