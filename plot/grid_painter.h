#pragma once

// Painting a grid of spectra, and one pair of it enlarged with labelled axes.

#include <QColor>
#include <QFontMetrics>
#include <QPainter>
#include <QRect>

#include "plot/grid_layout.h"
#include "plot/spectra_grid.h"

namespace arflow {

// The colours of the curves: measures off the diagonal, power on it.
inline const QColor kMeasureCurveColor{20, 70, 170};
inline const QColor kPowerCurveColor{180, 60, 20};
// Significance: the null threshold dashed, the spectrum's stretch above it
// shaded, the confidence interval a light band behind both.
inline const QColor kThresholdColor{200, 30, 30};
inline const QColor kAboveThresholdColor{160, 190, 240};
inline const QColor kIntervalColor{228, 232, 240};
// The ticks inside each panel's vertical axis: quarters of the measure's
// scale (0 to 1 for most), decades of the power's log scale.
inline const QColor kTickColor{110, 110, 110};

// Beside the title, what the marks of significance mean, in the longest of
// its forms that fits `width` whole; empty without thresholds or room.
QString SignificanceLegend(const SpectraGrid& grid, const QFontMetrics& metrics, int width);

// Paints the whole grid into the layout's size, background included. Each
// curve is reduced to its panel's pixel columns first, so the time taken
// depends on the picture's size, not on the number of frequencies.
void PaintSpectraGrid(QPainter& painter, const GridLayout& layout, const SpectraGrid& grid, const FrequencyAxis& axis);

// Paints the panel (to, from) into `area`, large, with a title, ticks and the
// names of both axes.
void PaintPairPlot(QPainter& painter, const QRect& area, const SpectraGrid& grid, PanelIndex pair,
                   const FrequencyAxis& axis);

}  // namespace arflow
