// Drawing the spectra grid: a 32 x 32 grid of 4096 frequencies into a
// 1600 x 1600 image, the largest table a run writes at its largest size on
// screen; target under 100 ms. Also what opening results costs: reading the
// tables back and computing the model's power spectra.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include <QPainter>

#include "analysis/exact/connectivity_table_writer.h"
#include "analysis/model/power_spectra.h"
#include "plot/grid_export.h"
#include "plot/grid_painter.h"
#include "toolkit/floating_point_faults.h"
#include "toolkit/model_writer.h"

namespace arflow {
namespace {

ResultSet LargeResults(int32_t nv, int32_t lines) {
  ConnectivityTable table{nv, lines, std::vector<real>(static_cast<std::size_t>(nv) * nv * lines)};
  for (std::size_t k = 0; k < table.values.size(); ++k)
    table.values[k] = 0.5 + 0.5 * std::sin(static_cast<double>(k) * 0.37);  // a different value at every frequency
  PowerSpectra power{nv, lines, std::vector<real>(static_cast<std::size_t>(nv) * lines)};
  for (std::size_t k = 0; k < power.values.size(); ++k) power.values[k] = 1 + std::cos(static_cast<double>(k) * 0.01);
  ResultSet results;
  results.stem = "bench";
  results.icoh = std::move(table);
  results.power = std::move(power);
  return results;
}

void BM_DrawGrid(benchmark::State& state) {
  const auto nv = static_cast<int32_t>(state.range(0));
  const auto lines = static_cast<int32_t>(state.range(1));
  const auto side = static_cast<int>(state.range(2));
  const ResultSet results = LargeResults(nv, lines);
  const SpectraGrid grid(results, Measure::kICoh);
  for (auto _ : state) benchmark::DoNotOptimize(RenderSpectraGrid(grid, {}, QSize(side, side)));
  state.SetLabel(std::to_string(nv) + "x" + std::to_string(nv) + " panels, " + std::to_string(lines) +
                 " frequencies, " + std::to_string(side) + " px");
}
BENCHMARK(BM_DrawGrid)->Args({32, 4096, 1600})->Args({5, 256, 800})->Unit(benchmark::kMillisecond);

// As a widget repaints: into the same image every time, so without the cost
// of a fresh 10 MB image.
void BM_RedrawGrid(benchmark::State& state) {
  const ResultSet results = LargeResults(32, 4096);
  const SpectraGrid grid(results, Measure::kICoh);
  const QSize size(1600, 1600);
  QImage image(size, QImage::Format_RGB32);
  const GridLayout layout(size, grid.NV());
  for (auto _ : state) {
    QPainter painter(&image);
    PaintSpectraGrid(painter, layout, grid, {});
  }
}
BENCHMARK(BM_RedrawGrid)->Unit(benchmark::kMillisecond);

// The same with a threshold, a shade above it and an interval in every panel.
void BM_RedrawGridWithSignificance(benchmark::State& state) {
  ResultSet results = LargeResults(32, 4096);
  SignificanceTables significance{*results.icoh, *results.icoh, *results.icoh, *results.icoh};
  for (std::size_t k = 0; k < results.icoh->values.size(); ++k) {
    const real v = results.icoh->values[k];
    significance.threshold.values[k] = 0.5 * v + 0.01 * static_cast<real>(k % 7);
    significance.low->values[k] = 0.9 * v;
    significance.high->values[k] = 1.1 * v;
  }
  results.icohSignificance = std::move(significance);
  const SpectraGrid grid(results, Measure::kICoh);
  const QSize size(1600, 1600);
  QImage image(size, QImage::Format_RGB32);
  const GridLayout layout(size, grid.NV());
  for (auto _ : state) {
    QPainter painter(&image);
    PaintSpectraGrid(painter, layout, grid, {});
  }
}
BENCHMARK(BM_RedrawGridWithSignificance)->Unit(benchmark::kMillisecond);

void BM_PowerSpectra(benchmark::State& state) {
  const auto nv = static_cast<int32_t>(state.range(0));
  const auto lines = static_cast<int32_t>(state.range(1));
  const int32_t p = 3;
  TMatMat f;
  for (int32_t k = 1; k <= p + 1; ++k) {
    Create1(nv, nv, f[k]);
    for (int32_t i = 1; i <= nv; ++i)
      for (int32_t j = 1; j <= nv; ++j) f[k][i][j] = k == 1 ? (i == j ? 1.0 : 0.1) : (i == j ? 0.2 : 0.01) / k;
  }
  const VarModel model = ModelOfFunctions(nv, p, f);
  for (auto _ : state) benchmark::DoNotOptimize(PowerSpectraOf(model, lines));
  Destroy3(p + 1, f);
}
BENCHMARK(BM_PowerSpectra)->Args({5, 256})->Args({32, 4096})->Unit(benchmark::kMillisecond);

// Opening the results of a run of 32 series and 4096 frequencies: both tables
// (67 MB each) read back and the model's power spectra computed.
void BM_OpenResults(benchmark::State& state) {
  const int32_t nv = 32;
  const int32_t nfreqs = 8192;
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "arflow-viewer-bench";
  std::filesystem::create_directories(folder);
  const std::string stem = (folder / "large").string();
  {
    auto x = std::make_unique<TMatMat>();
    for (int32_t t = 1; t <= nfreqs / 2; ++t) {
      Create1(nv, nv, (*x)[t]);
      for (int32_t i = 1; i <= nv; ++i)
        for (int32_t j = 1; j <= nv; ++j) (*x)[t][i][j] = i == j ? 0 : 0.5 + 0.4 * std::sin(0.001 * t * (i + j));
    }
    WriteTxt1x(stem + "-iCoh.txt", nfreqs, *x);
    WriteTxt1x(stem + "-gPDC.txt", nfreqs, *x);
    Destroy3(nfreqs / 2, *x);
    for (int32_t k = 1; k <= 4; ++k) {
      Create1(nv, nv, (*x)[k]);
      for (int32_t i = 1; i <= nv; ++i)
        for (int32_t j = 1; j <= nv; ++j) (*x)[k][i][j] = k == 1 ? (i == j ? 1.0 : 0.1) : (i == j ? 0.2 : 0.01) / k;
    }
    WriteTxt1(stem + "-Noisevar-ARcoeff.txt", 4, *x);
    Destroy3(4, *x);
  }
  for (auto _ : state) benchmark::DoNotOptimize(LoadResults(stem + "-iCoh.txt"));
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_OpenResults)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace arflow

// The benchmarks' main, with the QGuiApplication that drawing needs.
int main(int argc, char** argv) {
  arflow::SetFloatingPointEnvironment();
  benchmark::Initialize(&argc, argv);
  const arflow::OffscreenGui gui;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
