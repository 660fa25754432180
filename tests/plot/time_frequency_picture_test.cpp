// The time-frequency grid's cells above their thresholds outlined, and the
// places a widget needs to tell what lies under the pointer.
#include "plot/time_frequency_picture.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>

namespace arflow {
namespace {

constexpr int32_t kWindows = 4;
constexpr int32_t kFreqs = 4;

// Two series, every value 0.2 but series 2 on series 1 at window 2 and
// frequency 1, 0.9; thresholds of 0.5 everywhere when asked for.
TimeFrequencyPicture Picture(bool with_thresholds) {
  TimeFrequencyAxes axes;
  axes.title = "gPDC over time: test";
  axes.names = {"A", "B"};
  axes.windows = kWindows;
  axes.n_freqs = kFreqs;
  axes.last_time = 3;
  axes.time_unit = "samples";
  axes.frequency_unit = "cycles/sample";
  TimeFrequencyPicture picture(axes);
  const std::vector<double> thresholds(kFreqs * 4, 0.5);
  for (int32_t w = 0; w < kWindows; ++w) {
    std::vector<double> values(kFreqs * 4, 0.2);
    if (w == 2) values[(1 * 2 + 0) * 2 + 1] = 0.9;  // frequency 1, row 0, column 1
    picture.AddWindow(w, values, 0.5, with_thresholds ? &thresholds : nullptr);
  }
  return picture;
}

bool WhiteNear(const QImage& image, QPointF at) {
  for (int dx = -1; dx <= 1; ++dx)
    for (int dy = -1; dy <= 1; ++dy)
      if (image.pixel(static_cast<int>(std::lround(at.x())) + dx, static_cast<int>(std::lround(at.y())) + dy) ==
          qRgb(255, 255, 255))
        return true;
  return false;
}

TEST(TimeFrequencyPicture, OutlinesTheCellsAboveTheirThresholds) {
  const QRectF panel = PlacesOfTimeFrequency(2).Panel(0, 1);
  const double width = panel.width() / kWindows, height = panel.height() / kFreqs;
  // The cell of window 2 and frequency 1 (frequency up): its left edge and its middle.
  const QPointF edge(panel.left() + 2 * width, panel.bottom() - 1.5 * height);
  const QPointF middle(panel.left() + 2.5 * width, panel.bottom() - 1.5 * height);
  const QPointF elsewhere(panel.left() + 0.5 * width, panel.bottom() - 3.5 * height);
  const QImage outlined = Picture(true).Render();
  const QImage plain = Picture(false).Render();
  ASSERT_EQ(outlined.size(), PlacesOfTimeFrequency(2).image);
  EXPECT_TRUE(WhiteNear(outlined, edge));
  EXPECT_FALSE(WhiteNear(plain, edge));
  EXPECT_FALSE(WhiteNear(outlined, middle));
  EXPECT_FALSE(WhiteNear(outlined, elsewhere));
  EXPECT_EQ(outlined.pixel(elsewhere.toPoint()), plain.pixel(elsewhere.toPoint()));
}

TEST(TimeFrequencyPicture, APanelHoldsACellForEachWindowAndFrequency) {
  const TimeFrequencyPicture picture = Picture(false);
  const QImage panel = picture.Panel(0, 1);
  ASSERT_EQ(panel.size(), QSize(kWindows, kFreqs));
  // Frequency up: frequency 1 is the image's row kFreqs - 2. Viridis is bright
  // yellow near 1, dark near 0.2.
  EXPECT_GT(qGreen(panel.pixel(2, kFreqs - 2)), 180);
  EXPECT_LT(qGreen(panel.pixel(0, 0)), 100);
  EXPECT_EQ(picture.ModulusCurve().elementCount(), kWindows);
}

}  // namespace
}  // namespace arflow
