// The viewer names the series of a recording by their channels and gives
// its frequencies in Hz, from the model record.
#include <gtest/gtest.h>

#include "plot/grid_layout.h"
#include "plot/spectra_grid.h"
#include "tests/synthetic_results.h"

namespace arflow {
namespace {

TEST(SeriesNames, ComeFromTheRecordsChannelsAndElseAreNumbers) {
  ResultSet results = SyntheticResults(3, 64, {{1, 2}});
  {
    const SpectraGrid grid(results, Measure::kICoh);
    EXPECT_EQ(grid.SeriesName(2), "2");
    EXPECT_EQ(grid.PanelName(1, 2), "iCoh from 2 to 1");
    EXPECT_EQ(grid.PanelName(3, 3), "Power spectrum of series 3");
    EXPECT_EQ(grid.RecordedSamplingRate(), 0);
  }
  results.record = ModelRecord{};
  results.record->source.channels = {"Fz", "Cz", "Pz-long"};
  results.record->source.sampling_rate_hz = 512.0;
  const SpectraGrid grid(results, Measure::kGPDC);
  EXPECT_EQ(grid.SeriesName(2), "Cz");
  EXPECT_EQ(grid.WidestSeriesName(), "Pz-long");
  EXPECT_EQ(grid.PanelName(1, 2), "gPDC from Cz to Fz");
  EXPECT_EQ(grid.PanelName(3, 3), "Power spectrum of Pz-long");
  EXPECT_EQ(grid.RecordedSamplingRate(), 512.0);

  // A record of another number of channels names nothing.
  results.record->source.channels = {"Fz", "Cz"};
  EXPECT_EQ(SpectraGrid(results, Measure::kGPDC).SeriesName(2), "2");
}

TEST(SeriesNames, TheRowHeadingsMakeRoomForTheWidestName) {
  const QSize size(900, 900);
  const GridLayout numbers(size, 3);
  const GridLayout names(size, 3, QStringLiteral("Fp1-Referenz"));
  EXPECT_GT(names.panel(1, 1).left(), numbers.panel(1, 1).left());
}

}  // namespace
}  // namespace arflow
