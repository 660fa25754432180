#pragma once

// Where the parts of a grid picture go in an image or a widget of a given
// size: the title, the "from" and "to" headings, the NV x NV panels and the
// note on the axes below. The painter and the hover both place by it.

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <optional>

namespace arflow {

struct PanelIndex {
  int32_t to;
  int32_t from;
};

class GridLayout {
 public:
  // `widest` is the widest series name, the highest number when empty.
  GridLayout(QSize size, int32_t nv, const QString& widest = {});

  QSize size() const { return size_; }
  int32_t NV() const { return nv_; }
  QFont font() const { return font_; }
  QFont titleFont() const;

  QRect title() const { return title_; }
  QRect note() const { return note_; }
  // The corner above the row headings and left of the column headings.
  QRect corner() const;
  QRect columnHeading(int32_t from) const;
  QRect rowHeading(int32_t to) const;
  // Whether "from 7" fits over a column; otherwise the headings are the
  // series numbers and the corner says "from".
  bool wordsInColumnHeadings() const { return wordsInColumnHeadings_; }

  // The panel's frame, and the area inside it that the curve fills.
  QRect panel(int32_t to, int32_t from) const;
  QRect plotArea(int32_t to, int32_t from) const { return panel(to, from).adjusted(1, 1, -1, -1); }

  // The panel under `point`, if any (the gaps between panels belong to none).
  std::optional<PanelIndex> PanelAt(QPoint point) const;

 private:
  QSize size_;
  int32_t nv_;
  QFont font_;
  QRect title_;
  QRect note_;
  QPoint origin_;  // top left of the first panel
  int cellWidth_ = 0;
  int cellHeight_ = 0;
  int gap_ = 1;
  int headingHeight_ = 0;
  int headingWidth_ = 0;
  bool wordsInColumnHeadings_ = true;
};

// The frequency index, 1 to numLines, whose sample a curve draws at pixel
// column `x` of `plotArea`.
int32_t FrequencyIndexAt(const QRect& plotArea, int x, int32_t numLines);

}  // namespace arflow
