// Writes the bundled example: 2000 samples of five series from an MVAR model
// of order 3 with known directed links (Baccala and Sameshima's five-series
// test model, 2001):
//
//   x1(t) =  0.95*sqrt(2) x1(t-1) - 0.9025 x1(t-2)                  + e1(t)
//   x2(t) =  0.5  x1(t-2)                                           + e2(t)
//   x3(t) = -0.4  x1(t-3)                                           + e3(t)
//   x4(t) = -0.5  x1(t-2) + 0.25*sqrt(2) x4(t-1) + 0.25*sqrt(2) x5(t-1) + e4(t)
//   x5(t) =                -0.25*sqrt(2) x4(t-1) + 0.25*sqrt(2) x5(t-1) + e5(t)
//
// with independent unit-variance Gaussian noise. The links are 1->2, 1->3,
// 1->4, 4->5 and 5->4; series 1 oscillates near 0.125 cycles per sample.
//
// The noise comes from a generator written out here (splitmix64 and the
// Box-Muller transform) rather than from the standard library's
// distributions, whose output differs between libraries.
// Usage: simulate_mvar [FILE] (default: five_series.txt).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>

namespace {

constexpr int kSeries = 5;
constexpr int kOrder = 3;
constexpr int kSamples = 2000;
constexpr int kBurnIn = 500;

class Noise {
 public:
  explicit Noise(std::uint64_t seed) : state_(seed) {}

  double Gaussian() {
    if (has_spare_) {
      has_spare_ = false;
      return spare_;
    }
    const double u1 = (static_cast<double>(Next() >> 11) + 1) / 9007199254740993.0;  // (0, 1]
    const double u2 = static_cast<double>(Next() >> 11) / 9007199254740992.0;        // [0, 1)
    const double r = std::sqrt(-2 * std::log(u1));
    spare_ = r * std::sin(2 * std::numbers::pi * u2);
    has_spare_ = true;
    return r * std::cos(2 * std::numbers::pi * u2);
  }

 private:
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }

  std::uint64_t state_;
  double spare_ = 0;
  bool has_spare_ = false;
};

// A[k][i][j]: weight of series j at lag k+1 in the equation of series i.
double A[kOrder][kSeries][kSeries];

void SetModel() {
  const double r2 = std::numbers::sqrt2;
  A[0][0][0] = 0.95 * r2;
  A[1][0][0] = -0.9025;
  A[1][1][0] = 0.5;
  A[2][2][0] = -0.4;
  A[1][3][0] = -0.5;
  A[0][3][3] = 0.25 * r2;
  A[0][3][4] = 0.25 * r2;
  A[0][4][3] = -0.25 * r2;
  A[0][4][4] = 0.25 * r2;
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : "five_series.txt";
  std::FILE* out = std::fopen(path, "w");
  if (out == nullptr) {
    std::perror(path);
    return 1;
  }
  SetModel();
  Noise noise(20011101);
  double x[kBurnIn + kSamples][kSeries] = {};
  for (int t = kOrder; t < kBurnIn + kSamples; ++t) {
    for (int i = 0; i < kSeries; ++i) {
      double value = noise.Gaussian();
      for (int k = 0; k < kOrder; ++k)
        for (int j = 0; j < kSeries; ++j) value += A[k][i][j] * x[t - k - 1][j];
      x[t][i] = value;
    }
  }
  for (int t = kBurnIn; t < kBurnIn + kSamples; ++t) {
    for (int i = 0; i < kSeries; ++i) std::fprintf(out, i == 0 ? "%.6f" : " %.6f", x[t][i]);
    std::fputc('\n', out);
  }
  if (std::fclose(out) != 0) {
    std::perror(path);
    return 1;
  }
  return 0;
}
