/*
 * Computes every rectangle of the grid picture once, in the constructor, from the size, NV and the
 * widest name. The accessors derive the headings and panels from the first panel's corner and the
 * cell size. PanelAt inverts that placement, and FrequencyIndexAt inverts the curves'
 * sample-to-column rounding.
 */
#include "plot/grid_layout.h"

#include <QFontMetrics>

#include <algorithm>

#include "plot/curve_columns.h"

namespace arflow {

namespace {
constexpr int kMargin = 8;
}  // namespace

GridLayout::GridLayout(QSize size, int32_t nv, const QString& widest) : size_(size), nv_(std::max(nv, 1)) {
  const QString name = widest.isEmpty() ? QString::number(nv_) : widest;
  // Text scales with the panels, within what stays legible.
  const int side = std::min(size.width(), size.height());
  // A side of 800 with nv=3 gives 40, capped at 15; with nv=20 it gives 9, raised to 10.
  font_.setPixelSize(std::clamp(side / (nv_ + 2) / 4, 10, 15));
  const QFontMetrics metrics(font_);
  const QFontMetrics titleMetrics(titleFont());

  title_ = QRect(kMargin, kMargin, std::max(0, size.width() - 2 * kMargin), titleMetrics.height() * 3 / 2);
  headingHeight_ = metrics.height() * 3 / 2;
  headingWidth_ = metrics.horizontalAdvance(QStringLiteral("to %1").arg(name)) + metrics.height();
  const int noteHeight = metrics.height() * 3 / 2;
  note_ = QRect(kMargin, size.height() - kMargin - noteHeight, title_.width(), noteHeight);

  origin_ = QPoint(kMargin + headingWidth_, title_.bottom() + 1 + headingHeight_);
  // Cells split the remaining space evenly, with any remainder left at the right and bottom; the
  // minimum of 1 keeps PanelAt's divisions defined.
  cellWidth_ = std::max(1, (size.width() - kMargin - origin_.x()) / nv_);
  cellHeight_ = std::max(1, (note_.top() - origin_.y()) / nv_);
  // The gap is a sixteenth of the smaller cell side, at least one pixel, and is taken from each
  // cell's right and bottom.
  gap_ = std::max(1, std::min(cellWidth_, cellHeight_) / 16);
  wordsInColumnHeadings_ =
      metrics.horizontalAdvance(QStringLiteral("from %1").arg(name)) + metrics.height() / 2 <= cellWidth_;
}

QFont GridLayout::titleFont() const {
  QFont f = font_;
  f.setPixelSize(font_.pixelSize() * 5 / 4);
  f.setBold(true);
  return f;
}

QRect GridLayout::corner() const { return QRect(kMargin, origin_.y() - headingHeight_, headingWidth_, headingHeight_); }

QRect GridLayout::columnHeading(int32_t from) const {
  return QRect(origin_.x() + (from - 1) * cellWidth_, origin_.y() - headingHeight_, cellWidth_ - gap_, headingHeight_);
}

QRect GridLayout::rowHeading(int32_t to) const {
  return QRect(kMargin, origin_.y() + (to - 1) * cellHeight_, headingWidth_, cellHeight_ - gap_);
}

QRect GridLayout::panel(int32_t to, int32_t from) const {
  return QRect(origin_.x() + (from - 1) * cellWidth_, origin_.y() + (to - 1) * cellHeight_, cellWidth_ - gap_,
               cellHeight_ - gap_);
}

std::optional<PanelIndex> GridLayout::PanelAt(QPoint point) const {
  const int dx = point.x() - origin_.x();
  const int dy = point.y() - origin_.y();
  if (dx < 0 || dy < 0) return std::nullopt;
  const int from = dx / cellWidth_ + 1;
  const int to = dy / cellHeight_ + 1;
  // The containment test rejects points that fall in a cell's gap.
  if (from > nv_ || to > nv_ || !panel(to, from).contains(point)) return std::nullopt;
  return PanelIndex{to, from};
}

int32_t FrequencyIndexAt(const QRect& plotArea, int x, int32_t numLines) {
  const int column = std::clamp(x - plotArea.left(), 0, std::max(0, plotArea.width() - 1));
  // SampleAtColumn counts from 0, hence the +1: a 100-pixel area with 1000 lines maps its last
  // column to sample 999, which is index 1000.
  return static_cast<int32_t>(SampleAtColumn(column, numLines, plotArea.width())) + 1;
}

}  // namespace arflow
