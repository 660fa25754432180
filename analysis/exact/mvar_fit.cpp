#include "analysis/exact/mvar_fit.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "toolkit/column_statistics.h"
#include "toolkit/floating_point_faults.h"
#include "toolkit/parallel_for.h"
#include "toolkit/pinned_messages.h"
#include "toolkit/sweep.h"

namespace arflow {

SweepFailure::SweepFailure(int32_t index, bool below_floor, const std::string& explanation)
    : ModelRefusal(below_floor ? std::string(pinned::kFailedSweep) + std::to_string(index) + "\n" + explanation
                                     : explanation),
      index_(index),
      below_floor_(below_floor),
      explanation_(explanation) {}

std::string SweepFailure::ExplanationFirst() const {
  if (!below_floor_) return explanation_;
  return explanation_ + " (" + std::string(pinned::kFailedSweep) + std::to_string(index_) + ")";
}

namespace {

// The lagged covariance is NT rank-one updates of a triangle that may be far
// larger than the cache. The samples are taken kChunk at a time and the
// triangle tile by tile, so that each tile stays in cache for a whole chunk.
// Every element still receives its products one sample at a time in time
// order, each sum rounded to double when stored, so the result is the same to
// the bit as one full update per sample.
constexpr int32_t kChunk = 64;
constexpr int32_t kTile = 96;

// The stacked vectors of kChunk samples, first .. first+count-1: the stacked
// vector of sample T, 1-based, holds X(T) in elements 1..NV, X(T-1) in
// NV+1..2NV, and so on. The vectors of consecutive samples overlap: each is
// the one before shifted by one sample. So the chunk holds the samples
// first-P .. first+count-1 once, latest first, and the vector of a sample is
// the run of P+1 of them that starts at its own: P+count samples gathered
// instead of (P+1) count, read from a window that stays in cache.
class StackedChunk {
 public:
  StackedChunk(int32_t NV, int32_t P)
      : nv_(NV), values_((static_cast<std::size_t>(kChunk) + P) * NV + 1) {}

  void Gather(const Matrix& X, int32_t NV, int32_t P, int32_t first, int32_t count) {
    count_ = count;
    real* v = &values_[1];
    for (int32_t T = first + count - 1; T >= first - P; --T) {
      const PVector& sample = X[T];
      for (int32_t I = 1; I <= NV; ++I) *v++ = sample[I];
    }
  }

  // The stacked vector of sample first+c, 1-based: element 0 lies before it.
  const real* Row(int32_t c) const { return &values_[static_cast<std::size_t>(count_ - 1 - c) * nv_]; }

 private:
  int32_t nv_;
  int32_t count_ = 0;
  std::vector<real> values_;
};

// Rows i0..i1 and columns j0..j1 of the triangle, the part with j >= i.
struct Tile {
  int32_t i0, i1, j0, j1;
};

// Each tile is taken kStrip rows at a time: the strip stays in the
// first-level cache for the whole chunk.
constexpr int32_t kStrip = 16;

std::vector<Tile> TilesOf(int32_t dim) {
  std::vector<Tile> tiles;
  for (int32_t i0 = 1; i0 <= dim; i0 += kTile) {
    const int32_t i1 = std::min(i0 + kTile - 1, dim);
    for (int32_t j0 = i0; j0 <= dim; j0 += kTile) {
      for (int32_t s0 = i0; s0 <= i1; s0 += kStrip)
        tiles.push_back({s0, std::min(s0 + kStrip - 1, i1), j0, std::min(j0 + kTile - 1, dim)});
    }
  }
  return tiles;
}

// The work of row i of a tile for one sample, in multiply-adds. Measured
// on 8 threads, each in a store of its own, the rate per element is the same
// for short rows and long ones within 10%.
int64_t RowCost(const Tile& tile, int32_t i) { return std::max(0, tile.j1 - std::max(tile.j0, i) + 1); }

// The tiles cut into `runs` consecutive shares of about the same work, in
// the order in which one thread would take them, row of tiles by row of
// tiles, each row from the diagonal out; a share may begin or end inside a
// strip, between two of its rows. Each share is one thread's for the whole
// accumulation, so that the threads start once and never wait for one
// another.
std::vector<std::vector<Tile>> ShareTiles(const std::vector<Tile>& tiles, int32_t runs) {
  int64_t total = 0;
  for (const Tile& tile : tiles)
    for (int32_t i = tile.i0; i <= tile.i1; ++i) total += RowCost(tile, i);
  // No share smaller than four whole rows of a tile: a smaller triangle stays
  // on fewer threads.
  runs = static_cast<int32_t>(std::max<int64_t>(1, std::min<int64_t>(runs, total / (4 * kTile))));
  std::vector<std::vector<Tile>> shares(1);
  int64_t done = 0;
  for (const Tile& tile : tiles) {
    int32_t from = tile.i0;
    for (int32_t i = tile.i0; i <= tile.i1; ++i) {
      done += RowCost(tile, i);
      const int64_t due = total * static_cast<int64_t>(shares.size()) / runs;
      if (done >= due && static_cast<int32_t>(shares.size()) < runs) {
        shares.back().push_back({from, i, tile.j0, tile.j1});
        shares.emplace_back();
        from = i + 1;
      }
    }
    if (from <= tile.i1) shares.back().push_back({from, tile.i1, tile.j0, tile.j1});
  }
  if (shares.back().empty()) shares.pop_back();
  return shares;
}

// One thread's tiles, each a rectangle of its own in one store that only this
// thread writes. Two shares often hold parts of the same row of the triangle
// (one tile's columns and the next tile's); written in place, the cache line
// at their border went back and forth between two cores at every sample, and
// on eight threads each thread ran at 60 to 80% of its rate alone.
class ShareStore {
 public:
  explicit ShareStore(const std::vector<Tile>& tiles) : tiles_(tiles) {
    std::size_t size = 0;
    for (const Tile& tile : tiles_) {
      offsets_.push_back(size);
      size += static_cast<std::size_t>(tile.i1 - tile.i0 + 1) * Width(tile);
    }
    // A cache line of margin at both ends: no line of the store is another
    // allocation's.
    values_.assign(size + 2 * kLine, 0.0);
  }

  void AddLaggedProducts(const StackedChunk& chunk, int32_t count) {
    for (std::size_t t = 0; t < tiles_.size(); ++t) {
      const Tile& tile = tiles_[t];
      for (int32_t c = 0; c < count; ++c) {
        const real* v = chunk.Row(c);
        for (int32_t i = tile.i0; i <= tile.i1; ++i) {
          // Widening a double is exact, so v[i] can stay a double operand.
          const real vi = v[i];
          real* row = RowOf(t, i);
          for (int32_t j = std::max(tile.j0, i); j <= tile.j1; ++j) {
            row[j] = static_cast<real>(static_cast<long double>(v[j]) * vi + row[j]);
          }
        }
      }
    }
  }

  void CopyTo(Matrix& S) {
    for (std::size_t t = 0; t < tiles_.size(); ++t) {
      const Tile& tile = tiles_[t];
      for (int32_t i = tile.i0; i <= tile.i1; ++i) {
        const real* row = RowOf(t, i);
        for (int32_t j = std::max(tile.j0, i); j <= tile.j1; ++j) S[i][j] = row[j];
      }
    }
  }

 private:
  static constexpr std::size_t kLine = 64 / sizeof(real);

  static std::size_t Width(const Tile& tile) { return static_cast<std::size_t>(tile.j1 - tile.j0 + 1); }

  // Row i of tile t, indexed by the triangle's column j.
  real* RowOf(std::size_t t, int32_t i) {
    const Tile& tile = tiles_[t];
    return &values_[kLine + offsets_[t] + static_cast<std::size_t>(i - tile.i0) * Width(tile)] - tile.j0;
  }

  std::vector<Tile> tiles_;
  std::vector<std::size_t> offsets_;
  std::vector<real> values_;
};

// A series whose variance is below the sweep's floor before any sweep.
bool IsConstant(real unswept_diagonal) { return std::fabs(static_cast<long double>(unswept_diagonal)) < EPS2; }

}  // namespace

std::string WhyNotSwept(int32_t NV, int32_t index, bool constant) {
  const int32_t series = (index - 1) % NV + 1;
  if (constant) return "series " + std::to_string(series) + " is constant";
  const int32_t lag = (index - 1) / NV;
  const std::string where = "series " + std::to_string(series) + " at lag " + std::to_string(lag);
  // At lag 1 only the other series at the same lag were swept before it; a
  // combination found later is one of earlier values, which no reference
  // makes but a generated signal does.
  if (lag == 1) {
    return where + " is a linear combination of the other series (an average reference does this): leave one series "
                   "out";
  }
  return where + " is, to rounding, a combination of the values before it, as a generated signal (a sine, a ramp) "
                 "is: leave it out";
}

void AutoCov3(Matrix& X, Matrix& ACMat, int32_t NT, int32_t NV, int32_t P, const RunProgress& progress) {
  AutoCov3(X, ACMat, NT, NV, P, Trials{}, progress);
}

void AutoCov3(Matrix& X, Matrix& ACMat, int32_t NT, int32_t NV, int32_t P, const Trials& trials,
              const RunProgress& progress) {
  const int32_t dim = NV * (P + 1);
  const std::vector<TrialSpan> spans = SpansOf(trials, NT);
  if (ACMat.NR == 0) Create1(dim, dim, ACMat);
  FillChar1(ACMat, 0.0);
  RemoveTrialMeans(X, spans, trials.demeaning);

  ClearFloatingPointFaults();
  const std::vector<std::vector<Tile>> shares = ShareTiles(TilesOf(dim), ThreadLimit());
  const auto share_count = static_cast<int32_t>(shares.size());
  // One start of the threads for the whole accumulation: each thread keeps
  // its share of the triangle from the first sample to the last, and the
  // share of the first tiles tells the progress.
  ParallelFor(share_count, [&](int32_t k) {
    // Each share of the triangle holds its own elements, so the threads
    // never touch one element; the flags of each thread are its own.
    if (share_count > 1) ClearFloatingPointFaults();
    // Allocated by the thread itself, beside its other memory.
    StackedChunk chunk(NV, P);
    ShareStore store(shares[k]);
    // Trial after trial, each from its sample P+1 on, so that every lag
    // stays inside its own trial; a chunk ends with its trial.
    for (const TrialSpan& trial : spans) {
      for (int32_t first = trial.first + P; first <= trial.last(); first += kChunk) {
        const int32_t count = std::min(kChunk, trial.last() - first + 1);
        chunk.Gather(X, NV, P, first, count);
        store.AddLaggedProducts(chunk, count);
        if (k == 0 && progress) progress(static_cast<double>(first + count - 1) / NT);
      }
    }
    store.CopyTo(ACMat);
    if (share_count > 1) RaiseFloatingPointFaults();
  });
  for (int32_t I = 1; I <= dim; ++I) {
    ACMat[I][I] = static_cast<real>(ACMat[I][I] / static_cast<long double>(NT));
    for (int32_t J = I + 1; J <= dim; ++J) {
      ACMat[I][J] = static_cast<real>(ACMat[I][J] / static_cast<long double>(NT));
      ACMat[J][I] = ACMat[I][J];
    }
  }
  RaiseFloatingPointFaults();
}

namespace {

bool LaggedPivotAccepted(long double pivot, real unswept_diagonal) {
  // An exact combination leaves a pivot of the order of the rounding of the
  // covariance, a small multiple of 1e-16 of its diagonal; a recorded series
  // keeps a residue far above 1e-12 (a 16-bit recording's quantisation alone
  // keeps it above 7e-11). A pivot below the floor is left to the sweep,
  // which refuses it with its own message.
  return !(std::fabs(pivot) >= EPS2 && pivot < kRelativePivotFloor * unswept_diagonal);
}

}  // namespace

void SweepLaggedIndex(Matrix& ACMat, int32_t NV, int32_t index, real unswept_diagonal) {
  if (!LaggedPivotAccepted(ACMat[index][index], unswept_diagonal)) {
    throw SweepFailure(index, false, WhyNotSwept(NV, index, IsConstant(unswept_diagonal)));
  }
  if (!Sweep(index, -1, ACMat)) throw SweepFailure(index, true, WhyNotSwept(NV, index, IsConstant(unswept_diagonal)));
}

void AutoCovMatToPartial(Matrix& ACMat, int32_t NV, int32_t P, const RunProgress& progress) {
  const int32_t dim = NV * (P + 1);
  std::vector<real> unswept_diagonal(static_cast<std::size_t>(dim) + 1);
  for (int32_t I = NV + 1; I <= dim; ++I) unswept_diagonal[I] = ACMat[I][I];
  const PivotTest accept = [&](int32_t I) { return LaggedPivotAccepted(ACMat[I][I], unswept_diagonal[I]); };
  for (int32_t first = NV + 1; first <= dim; first += kPivotsPerBlock) {
    const int32_t last = std::min(dim, first + kPivotsPerBlock - 1);
    const int32_t stopped = SweepBlock(dim, first, last, -1, ACMat.M, accept, ThreadLimit());
    // Every pivot before the refused one is swept, so the pivot-by-pivot
    // sweep refuses it too, with its message.
    if (stopped <= last) SweepLaggedIndex(ACMat, NV, stopped, unswept_diagonal[stopped]);
    if (progress) progress(static_cast<double>(last - NV) / (dim - NV));
  }
  for (int32_t I = 1; I <= dim; ++I)
    for (int32_t J = I + 1; J <= dim; ++J) ACMat[J][I] = ACMat[I][J];
}

void AutoCovMatToFunc3(int32_t NV, int32_t P, const Matrix& ACMat, TMatMat& ACFunc) {
  for (int32_t K = 1; K <= P + 1; ++K) Create1(NV, NV, ACFunc[K]);
  for (int32_t K = 1; K <= P + 1; ++K)
    for (int32_t I = 1; I <= NV; ++I)
      for (int32_t J = 1; J <= NV; ++J) ACFunc[K][I][J] = ACMat[I][(K - 1) * NV + J];
}

}  // namespace arflow
