/*
 * Builds the picture of a windowed run. The constructor sizes a fixed grid of cells for each
 * ordered pair of series, at most 400 columns by 256 rows. AddWindow folds each window's values
 * into that grid, keeping each cell's maximum and marking cells that exceed their threshold.
 * Render then paints the panels, names, colour bar and the curve of each window's largest
 * eigenvalue modulus. PlacesOfTimeFrequency supplies the geometry shared by Render, ModulusCurve
 * and any caller that maps positions back to panels.
 */
#include "plot/time_frequency_picture.h"

#include <QBuffer>
#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

#include "plot/grid_export.h"
#include "plot/grid_painter.h"
#include "toolkit/result_file.h"

namespace arflow {

namespace {

// Cells of a panel at most: finer than any panel is drawn.
constexpr int32_t kMostColumns = 400;
// The caps bound memory: cells_ holds at most NV·NV·400·256 floats, however many windows or
// frequencies the run has.
constexpr int32_t kMostRows = 256;

// A perceptually even scale from dark blue (0) through green to yellow (1),
// viridis's key colours.
QColor ScaleColour(double value) {
  static constexpr std::array<std::array<int, 3>, 5> kKeys{
      {{68, 1, 84}, {59, 82, 139}, {33, 145, 140}, {94, 201, 98}, {253, 231, 37}}};
  // Gives the position along the five keys: 0.6 maps to 2.4, which blends keys 2 and 3 with a
  // share of 0.4. Values outside 0 to 1 are clamped first.
  const double at = std::clamp(value, 0.0, 1.0) * (kKeys.size() - 1);
  // Capping low at the second-to-last key makes the value 1 (position 4) blend keys 3 and 4 with a
  // share of 1, so key 4 is reached without reading past the array.
  const std::size_t low = std::min<std::size_t>(static_cast<std::size_t>(at), kKeys.size() - 2);
  const double share = at - static_cast<double>(low);
  int rgb[3];
  for (int c = 0; c < 3; ++c) rgb[c] = static_cast<int>(std::lround(kKeys[low][c] + share * (kKeys[low + 1][c] - kKeys[low][c])));
  return QColor(rgb[0], rgb[1], rgb[2]);
}

QString Text(const std::string& text) { return QString::fromStdString(text); }

QString Number(double value) { return QString::number(value, 'g', 4); }

}  // namespace

TimeFrequencyPlaces PlacesOfTimeFrequency(int32_t NV) {
  const QSize grid_size = DefaultGridImageSize(NV);
  // Margins in pixels around the grid: room for the title and column names above, row names on the
  // left, and the colour bar on the right.
  const int left = 90, top = 70, right = 90, bottom = 50;
  // The grid is a square, as large as the default grid image allows inside the margins. The
  // picture is then made taller to fit the modulus curve 40 pixels below the grid, plus 30 pixels
  // under the curve.
  const int side = std::min(grid_size.width() - left - right, grid_size.height() - top - bottom);
  const int curve_top = top + side + 40;
  const int curve_height = 140;
  TimeFrequencyPlaces places;
  places.image = QSize(grid_size.width(), curve_top + curve_height + 30);
  places.grid = QRect(left, top, side, side);
  // A cell is a fractional share of the side for each series, and above 12 series the gap between
  // panels narrows from 3 pixels to 1.
  places.cell = static_cast<double>(side) / NV;
  places.gap = NV > 12 ? 1 : 3;
  places.curve = QRect(left, curve_top, side, curve_height);
  return places;
}

// Columns and rows are the smaller of the data's count and the cap. For example, 1000 windows and
// 129 frequencies give 400 by 129 cells per panel.
TimeFrequencyPicture::TimeFrequencyPicture(TimeFrequencyAxes axes)
    : axes_(std::move(axes)),
      columns_(std::min(axes_.windows, kMostColumns)),
      rows_(std::min(axes_.n_freqs, kMostRows)),
      modulus_(static_cast<std::size_t>(axes_.windows), 0.0) {
  const std::size_t pairs = axes_.names.size() * axes_.names.size();
  // -1 marks a cell that no window has reached yet; Panel paints negative cells white.
  cells_.assign(pairs * static_cast<std::size_t>(columns_) * rows_, -1.0F);
  above_.assign(cells_.size(), false);
}

void TimeFrequencyPicture::AddWindow(int32_t w, const std::vector<double>& values, double largest_modulus,
                                     const std::vector<double>* thresholds) {
  // Once any window brings thresholds, outlines are drawn for the whole picture, including cells
  // of windows without thresholds.
  with_thresholds_ = with_thresholds_ || thresholds != nullptr;
  const int32_t NV = static_cast<int32_t>(axes_.names.size());
  // Maps windows to columns by integer scaling. With 1000 windows and 400 columns, windows 0 to 2
  // fall into column 0 and window 999 into column 399. The 64-bit product keeps w·columns_ from
  // overflowing.
  const int32_t column = static_cast<int32_t>(static_cast<int64_t>(w) * columns_ / axes_.windows);
  for (int32_t f = 0; f < axes_.n_freqs; ++f) {
    const int32_t row = static_cast<int32_t>(static_cast<int64_t>(f) * rows_ / axes_.n_freqs);
    for (int32_t pair = 0; pair < NV * NV; ++pair) {
      // The cell index runs pair, then row, then column, matching Panel and DrawOutline. The value
      // index runs frequency, then pair, in the layout AddWindow is given.
      const std::size_t at = (static_cast<std::size_t>(pair) * rows_ + row) * columns_ + column;
      const std::size_t value = static_cast<std::size_t>(f) * NV * NV + pair;
      // Keeping the maximum makes a peak from any window or frequency folded into a cell still
      // show. An outline flag, once set, is never cleared.
      cells_[at] = std::max(cells_[at], static_cast<float>(values[value]));
      if (thresholds != nullptr && values[value] > (*thresholds)[value]) above_[at] = true;
    }
  }
  // modulus_ keeps every window at full resolution, one double each, unlike the capped cells.
  modulus_[static_cast<std::size_t>(w)] = largest_modulus;
}

QImage TimeFrequencyPicture::Panel(int32_t to, int32_t from) const {
  const int32_t NV = static_cast<int32_t>(axes_.names.size());
  QImage panel(columns_, rows_, QImage::Format_RGB32);
  for (int32_t r = 0; r < rows_; ++r) {
    // Frequency up: the last row of the image is frequency zero.
    auto* line = reinterpret_cast<QRgb*>(panel.scanLine(rows_ - 1 - r));
    for (int32_t c = 0; c < columns_; ++c) {
      // The pair is to·NV + from, the same index Render passes to DrawOutline as i·NV + j.
      const float value = cells_[(static_cast<std::size_t>(to * NV + from) * rows_ + r) * columns_ + c];
      // Cells that are still unfilled are white; every other cell takes its colour from the scale,
      // clamped to 0 to 1.
      line[c] = value < 0 ? qRgb(255, 255, 255) : ScaleColour(value).rgb();
    }
  }
  return panel;
}

// The edges between cells above their thresholds and the others, or the
// panel's border.
void TimeFrequencyPicture::DrawOutline(QPainter& painter, const QRectF& place, int32_t pair) const {
  // The size of one cell in panel coordinates; the panel's rectangle is fractional, so cells need
  // not be whole pixels.
  const double width = place.width() / columns_;
  const double height = place.height() / rows_;
  const auto above = [&](int32_t r, int32_t c) {
    return r >= 0 && r < rows_ && c >= 0 && c < columns_ &&
           above_[(static_cast<std::size_t>(pair) * rows_ + r) * columns_ + c];
  };
  painter.setPen(QPen(Qt::white, 1.5));
  for (int32_t r = 0; r < rows_; ++r) {
    const double bottom = place.bottom() - r * height;  // frequency up
    const double top = bottom - height;
    for (int32_t c = 0; c < columns_; ++c) {
      if (!above(r, c)) continue;
      const double x = place.left() + c * width;
      // An edge is drawn only between a marked cell and a neighbour that is not marked, or at the
      // panel's edge, since above() is false outside the grid. A block of marked cells therefore
      // gets one contour rather than a box around each cell.
      if (!above(r, c - 1)) painter.drawLine(QPointF(x, top), QPointF(x, bottom));
      if (!above(r, c + 1)) painter.drawLine(QPointF(x + width, top), QPointF(x + width, bottom));
      if (!above(r - 1, c)) painter.drawLine(QPointF(x, bottom), QPointF(x + width, bottom));
      if (!above(r + 1, c)) painter.drawLine(QPointF(x, top), QPointF(x + width, top));
    }
  }
}

double TimeFrequencyPicture::CurveTop() const {
  // The curve's scale reaches at least 1.05, so that the line of 1 always lies below the top of
  // the curve's box.
  double most = 1.05;
  for (double m : modulus_) most = std::max(most, m);
  return most;
}

QPainterPath TimeFrequencyPicture::ModulusCurve() const {
  const QRect curve = PlacesOfTimeFrequency(static_cast<int32_t>(axes_.names.size())).curve;
  const double most = CurveTop();
  QPainterPath path;
  for (int32_t w = 0; w < axes_.windows; ++w) {
    // Windows spread evenly across the curve's width, from the left edge to the right edge; a
    // single window sits in the middle.
    const double x =
        curve.left() + (axes_.windows > 1 ? static_cast<double>(w) / (axes_.windows - 1) : 0.5) * curve.width();
    // y is measured up from the box's bottom edge, with CurveTop as the full height, just as y_of
    // does in Render.
    const QPointF point(x, curve.bottom() - modulus_[static_cast<std::size_t>(w)] / most * curve.height());
    if (w == 0) {
      path.moveTo(point);
    } else {
      path.lineTo(point);
    }
  }
  return path;
}

QImage TimeFrequencyPicture::Render() const {
  const int32_t NV = static_cast<int32_t>(axes_.names.size());
  const TimeFrequencyPlaces places = PlacesOfTimeFrequency(NV);
  const int left = places.grid.left(), top = places.grid.top(), side = places.grid.width();
  const double cell = places.cell;
  QImage image(places.image, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  QFont font = painter.font();
  font.setPixelSize(13);
  painter.setFont(font);

  // The title is centred across the whole picture, and the direction note is centred over the
  // grid.
  painter.drawText(QRect(0, 8, image.width(), 24), Qt::AlignCenter, Text(axes_.title));
  painter.drawText(QRect(left, 36, side, 20), Qt::AlignCenter, QStringLiteral("from (column) → to (row)"));

  // Each panel's cells as a small image, scaled to the panel without
  // smoothing: a cell is a window's column and a frequency's row.
  for (int32_t i = 0; i < NV; ++i) {
    for (int32_t j = 0; j < NV; ++j) {
      const QRectF place = places.Panel(i, j);
      // Diagonal panels are filled grey, and their cells are not drawn.
      if (i == j) {
        painter.fillRect(place, QColor(235, 235, 235));
        continue;
      }
      // drawImage stretches the columns_ × rows_ image to the panel's rectangle.
      painter.drawImage(place, Panel(i, j));
      if (with_thresholds_) DrawOutline(painter, place, i * NV + j);
    }
  }
  painter.setPen(kTickColor);
  // The name size follows the cell size: a 40-pixel cell gives 10 pixels, clamped between 9 and
  // 13.
  const int label_size = std::clamp(static_cast<int>(cell / 4), 9, 13);
  font.setPixelSize(label_size);
  painter.setFont(font);
  for (int32_t k = 0; k < NV; ++k) {
    const QString name = Text(axes_.names[static_cast<std::size_t>(k)]);
    // Each series is named above its column and, right-aligned in the left margin, beside its row.
    painter.drawText(QRectF(left + k * cell, top - 18, cell, 16), Qt::AlignCenter, name);
    painter.drawText(QRectF(4, top + k * cell, left - 8, cell), Qt::AlignRight | Qt::AlignVCenter, name);
  }
  painter.drawText(QRect(left, top + side + 6, side, 18), Qt::AlignCenter,
                   QStringLiteral("time %1 to %2 %3 across each panel; frequency 0 to %4 %5 up")
                       .arg(Number(axes_.first_time), Number(axes_.last_time), Text(axes_.time_unit),
                            Number(axes_.top_frequency), Text(axes_.frequency_unit)));

  // The colour bar, 0 at the bottom, 1 at the top.
  const QRect bar(left + side + 25, top, 18, side);
  for (int y = 0; y < bar.height(); ++y) {
    // Pixel row y takes colour 1 at the top and 0 at the last row. max(1, ...) keeps a bar one
    // pixel high from dividing by zero.
    painter.setPen(ScaleColour(1.0 - static_cast<double>(y) / std::max(1, bar.height() - 1)));
    painter.drawLine(bar.left(), bar.top() + y, bar.right(), bar.top() + y);
  }
  painter.setPen(kTickColor);
  painter.drawRect(bar);
  painter.drawText(QRect(bar.right() + 4, bar.top() - 6, 40, 14), Qt::AlignLeft, QStringLiteral("1"));
  painter.drawText(QRect(bar.right() + 4, bar.bottom() - 8, 40, 14), Qt::AlignLeft, QStringLiteral("0"));

  // The largest modulus over time, and the line of 1.
  const QRect curve = places.curve;
  const double most = CurveTop();
  // Uses the same mapping as ModulusCurve, so the line of 1 and the labels sit where the curve's
  // values do.
  const auto y_of = [&](double m) { return curve.bottom() - m / most * curve.height(); };
  painter.drawRect(curve);
  painter.setPen(QPen(kThresholdColor, 1, Qt::DashLine));
  painter.drawLine(QPointF(curve.left(), y_of(1)), QPointF(curve.right(), y_of(1)));
  const QPainterPath path = ModulusCurve();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(kMeasureCurveColor, 1.5));
  painter.drawPath(path);
  painter.setPen(kTickColor);
  // The top value is labelled only above 1.2, so that it stands clear of the label of 1.
  if (most > 1.2) painter.drawText(QRect(4, curve.top(), left - 8, 16), Qt::AlignRight, Number(most));
  painter.drawText(QRect(4, static_cast<int>(y_of(1)) - 8, left - 8, 16), Qt::AlignRight, QStringLiteral("1"));
  painter.drawText(QRect(4, curve.bottom() - 14, left - 8, 16), Qt::AlignRight, QStringLiteral("0"));
  painter.drawText(QRect(left, curve.bottom() + 4, side, 18), Qt::AlignCenter,
                   QStringLiteral("the largest modulus of each window's eigenvalues over time (stable below 1)"));
  return image;
}

void SavePicturePng(const QImage& image, const std::string& path) {
  // The image is encoded into memory first, so a failed encoding throws before any ResultFile is
  // made; the bytes are then written through ResultFile.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) throw std::runtime_error("can't make the PNG picture for " + path);
  ResultFile file(path);
  file.Write(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  file.Close();
}

}  // namespace arflow
