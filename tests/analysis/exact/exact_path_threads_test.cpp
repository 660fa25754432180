// The exact path shares its work among threads and sweeps in blocks; neither
// may change a bit of the results or the message of a failure.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/exact/analysis_run.h"
#include "analysis/exact/measures.h"
#include "analysis/exact/mvar_fit.h"
#include "analysis/exact/result_names.h"
#include "tests/scratch_folder.h"
#include "toolkit/floating_point_faults.h"
#include "toolkit/parallel_for.h"

namespace arflow {
namespace {

using testing_files::ReadBytes;
using testing_files::ScratchFolder;

// Shares of every size: one thread, an even and an odd count, and more
// threads than most machines have cores.
constexpr int32_t kThreadCounts[] = {1, 2, 3, 5, 8};
constexpr int32_t kCounts = static_cast<int32_t>(std::size(kThreadCounts));

// Sets the thread limit for one scope and puts the default back.
class ThreadLimitFor {
 public:
  explicit ThreadLimitFor(int32_t threads) { SetThreadLimit(threads); }
  ~ThreadLimitFor() { SetThreadLimit(AvailableCores()); }
};

// A coupled process, so that the sweeps have real work: each series follows
// its neighbour one sample later, plus noise of unequal scales.
Matrix CoupledSamples(int32_t nt, int32_t nv, unsigned seed) {
  std::mt19937_64 random(seed);
  std::normal_distribution<real> normal(0.0, 1.0);
  Matrix x;
  Create1(nt, nv, x);
  for (int32_t t = 1; t <= nt; ++t)
    for (int32_t i = 1; i <= nv; ++i) {
      const real driven = t > 1 ? 0.4 * x[t - 1][i % nv + 1] : 0.0;
      x[t][i] = driven + (1.0 + 0.1 * i) * normal(random) + 3.0;
    }
  return x;
}

Matrix Copy(const Matrix& m) {
  Matrix copy;
  Create1(m.NR, m.NC, copy);
  for (int32_t r = 1; r <= m.NR; ++r) std::memcpy(copy[r].data(), m[r].data(), sizeof(real) * m.NC);
  return copy;
}

// The first element whose bits differ, or "" when all agree.
std::string FirstDifference(const Matrix& a, const Matrix& b) {
  for (int32_t r = 1; r <= a.NR; ++r)
    for (int32_t c = 1; c <= a.NC; ++c)
      if (std::memcmp(&a[r][c], &b[r][c], sizeof(real)) != 0) {
        return "(" + std::to_string(r) + ", " + std::to_string(c) + "): " + std::to_string(a[r][c]) + " vs " +
               std::to_string(b[r][c]);
      }
  return "";
}

// The sweep as it was before blocks: SweepLaggedIndex on each index in turn.
void SweepPivotByPivot(Matrix& ACMat, int32_t NV, int32_t P) {
  const int32_t dim = NV * (P + 1);
  std::vector<real> unswept(static_cast<std::size_t>(dim) + 1);
  for (int32_t I = NV + 1; I <= dim; ++I) unswept[I] = ACMat[I][I];
  for (int32_t I = NV + 1; I <= dim; ++I) SweepLaggedIndex(ACMat, NV, I, unswept[I]);
  for (int32_t I = 1; I <= dim; ++I)
    for (int32_t J = I + 1; J <= dim; ++J) ACMat[J][I] = ACMat[I][J];
}

struct ExactCase {
  const char* name;
  int32_t nv, p, nt, freqs;
};

// The covariance is accumulated in tiles of 96 indices, 64 samples at a time,
// its threads' shares cut between any two rows; the sweep takes 16 pivots,
// from NV + 1, per block, and shares a block's border (its pivots against
// the other indices) among the threads once it holds 2^16 multiply-adds,
// from 256 other indices.
const ExactCase kExactCases[] = {
    {"TwoPivots", 2, 1, 50, 8},
    {"JustBelowOneTile", 5, 18, 1000, 64},
    {"JustAboveOneTileWholeBlocks", 2, 48, 600, 128},
    {"TwoTilesWholeBlocks", 16, 11, 400, 256},
    {"JustAboveTwoTilesOnePivotOver", 97, 1, 300, 16},
    {"ElevenBlocksAndAPart", 19, 10, 400, 256},
    {"SharedBordersFourTilesAndAPart", 29, 10, 700, 32},
};

class ExactPathBytes : public testing::TestWithParam<ExactCase> {};

TEST_P(ExactPathBytes, AreTheSameForEveryThreadCountAndForTheBlockedSweep) {
  const ExactCase& c = GetParam();
  const Matrix samples = CoupledSamples(c.nt, c.nv, 7);
  ScratchFolder folder;

  // The swept covariance, blocked on each thread count, against the sweep
  // one pivot at a time on one thread: the same bits, so the same files.
  Matrix unblocked;
  {
    ThreadLimitFor one(1);
    Matrix x = Copy(samples);
    AutoCov3(x, unblocked, c.nt, c.nv, c.p);
    SweepPivotByPivot(unblocked, c.nv, c.p);
  }
  std::string files[kCounts][3];
  for (int32_t k = 0; k < kCounts; ++k) {
    ThreadLimitFor limit(kThreadCounts[k]);
    Matrix x = Copy(samples);
    Matrix blocked;
    AutoCov3(x, blocked, c.nt, c.nv, c.p);
    AutoCovMatToPartial(blocked, c.nv, c.p);
    EXPECT_EQ(FirstDifference(blocked, unblocked), "") << kThreadCounts[k] << " threads";

    const std::string sample = folder.Path(std::to_string(kThreadCounts[k]) + "threads.txt");
    Matrix run = Copy(samples);
    iCoh_Do1(sample, run, c.p, 2 * c.freqs);
    const std::string_view suffixes[] = {kModelFileSuffix, kICohTableSuffix, kGPDCTableSuffix};
    for (int32_t f = 0; f < 3; ++f) files[k][f] = ReadBytes(ReplaceExtension(sample, suffixes[f]));
  }
  for (int32_t f = 0; f < 3; ++f) {
    ASSERT_FALSE(files[0][f].empty());
    for (int32_t k = 1; k < kCounts; ++k) {
      EXPECT_TRUE(files[k][f] == files[0][f]) << kThreadCounts[k] << " threads, file " << f;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BlockAndTileBorders, ExactPathBytes, testing::ValuesIn(kExactCases),
                         [](const testing::TestParamInfo<ExactCase>& row) { return std::string(row.param.name); });

// The message of a run that fails, on `threads` threads.
template <typename Work>
std::string FailureOn(int32_t threads, Work work) {
  ThreadLimitFor limit(threads);
  try {
    work();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "no failure";
}

TEST(ExactPathFailures, RefusedPivotsGiveTheSameMessageAndMatrixOnEveryThreadCount) {
  struct Case {
    const char* name;
    int32_t nv, p;
    int32_t series;  // made the sum of the others, or 0 everywhere with `zero`
    bool zero;
    const char* message;
  };
  // Index 38 is the third pivot of the second block, 25 the sixth of the first.
  const Case cases[] = {
      {"combination", 19, 10, 19, false,
       "series 19 at lag 1 is a linear combination of the other series (an average reference does this): leave one "
       "series out"},
      {"constant", 19, 10, 6, true, "Failed partial inverse sweep# 25\nseries 6 is constant"},
  };
  for (const Case& c : cases) {
    Matrix samples = CoupledSamples(600, c.nv, 11);
    for (int32_t t = 1; t <= samples.NR; ++t) {
      real sum = 0;
      for (int32_t i = 1; i < c.series; ++i) sum += samples[t][i];
      samples[t][c.series] = c.zero ? 0.0 : sum;
    }
    Matrix covariance;
    {
      ThreadLimitFor one(1);
      Matrix x = Copy(samples);
      AutoCov3(x, covariance, samples.NR, c.nv, c.p);
    }
    Matrix expected = Copy(covariance);
    EXPECT_EQ(FailureOn(1, [&] { SweepPivotByPivot(expected, c.nv, c.p); }), c.message) << c.name;
    for (const int32_t threads : kThreadCounts) {
      Matrix swept = Copy(covariance);
      EXPECT_EQ(FailureOn(threads, [&] { AutoCovMatToPartial(swept, c.nv, c.p); }), c.message)
          << c.name << ", " << threads << " threads";
      EXPECT_EQ(FirstDifference(swept, expected), "") << c.name << ", " << threads << " threads";
    }
  }
}

TEST(ExactPathFailures, TheFirstFaultInFrequencyOrderIsReportedOnEveryThreadCount) {
  // Series 2 has no noise variance: at frequency index 2 its entries are 0,
  // so 0/0, an invalid operation; at every later one a division by zero.
  constexpr int32_t NV = 8;
  constexpr int32_t NFreqs = 2048;
  Matrix cov;
  Create1(NV, NV, cov);
  FillChar1(cov, 0.0);
  for (int32_t i = 1; i <= NV; ++i) cov[i][i] = i == 2 ? 0.0 : 1.0;
  auto re = std::make_unique<TMatMat>();
  auto im = std::make_unique<TMatMat>();
  for (int32_t T = 1; T <= NFreqs; ++T) {
    Create1(NV, NV, (*re)[T]);
    Create1(NV, NV, (*im)[T]);
    FillChar1((*re)[T], 0.5);
    FillChar1((*im)[T], 0.25);
  }
  for (int32_t J = 1; J <= NV; ++J) (*re)[2][2][J] = (*im)[2][2][J] = 0.0;
  for (const int32_t threads : kThreadCounts) {
    auto out = std::make_unique<TMatMat>();
    EXPECT_EQ(FailureOn(threads, [&] { iCoh_0(NV, NFreqs, cov, *re, *im, *out); }),
              "Invalid floating point operation")
        << threads << " threads";
    EXPECT_EQ(FailureOn(threads, [&] { GPDC(NV, NFreqs, cov, *re, *im, *out); }), "Invalid floating point operation")
        << threads << " threads";
    Destroy3(NFreqs, *out);
  }
  Destroy3(NFreqs, *re);
  Destroy3(NFreqs, *im);
  Destroy1(cov);
}

TEST(ExactPathFailures, AnOverflowingCovarianceIsReportedOnEveryThreadCount) {
  Matrix samples = CoupledSamples(300, 19, 3);
  for (int32_t t = 1; t <= samples.NR; ++t) samples[t][4] *= 1e160;
  for (const int32_t threads : kThreadCounts) {
    Matrix x = Copy(samples);
    Matrix covariance;
    EXPECT_EQ(FailureOn(threads, [&] { AutoCov3(x, covariance, x.NR, 19, 10); }), "Floating point overflow")
        << threads << " threads";
  }
}

}  // namespace
}  // namespace arflow
