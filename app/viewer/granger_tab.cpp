/*
 * Fills the GC tab of the results window from a ResultSet's Granger tables. The constructor only
 * builds a caption and a read-only table. Each call of Show clears the table and rebuilds every
 * cell, so a second call replaces the first's contents. The table is NV x NV, row "to" and column
 * "from". Each cell off the diagonal holds F, a mark when its F test's p-value lies below the
 * level, and that p-value. When the run wrote surrogates, a cell also holds their threshold and
 * p-value, and is shaded where F lies above that threshold.
 */
#include "app/viewer/granger_tab.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

#include "app/viewer/model_computation.h"
#include "plot/grid_painter.h"

namespace arflow {

namespace {

// One mark, used by both the caption and the cells, so that the legend and the cells agree.
const QString kSignificantMark = QStringLiteral("✓");

// Below 1e-16 a p-value is one less a CDF lost in double's rounding: only
// its bound is known.
QString PValueText(real p) { return p < 1e-16 ? QStringLiteral("< 1e-16") : QString::number(p, 'g', 2); }

}  // namespace

GrangerTab::GrangerTab(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  caption_ = new QLabel(this);
  caption_->setWordWrap(true);
  caption_->setTextFormat(Qt::PlainText);
  matrix_ = new QTableWidget(this);
  matrix_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  matrix_->setWordWrap(true);
  matrix_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  matrix_->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  layout->addWidget(caption_);
  layout->addWidget(matrix_, 1);
}

void GrangerTab::Show(const ResultSet& results, const SpectraGrid& names) {
  const GrangerTables& granger = *results.granger;
  const int32_t nv = granger.values.NV;
  // The level is the record's significance level when the record has one, otherwise kViewerAlpha
  // (0.01). The caption states this same value and the cells compare with it.
  const double alpha = results.record && results.record->significance ? results.record->significance->alpha
                                                                        : kViewerAlpha;
  caption_->setText(
      QStringLiteral("Conditional Granger causality from the column's series to the row's, given all the others: "
                     "F = ln(the row's noise variance without the column's lags / with them), and the p-value of "
                     "its F test; %1 where p < %2.")
          .arg(kSignificantMark, QString::number(alpha, 'g', 3)) +
      (granger.surrogates ? QStringLiteral(" Below them, the threshold of F from the surrogates, and its p-value "
                                           "among them; shaded where F lies above it.")
                          : QString()));
  // Drops the previous call's items and header labels before the new counts are set.
  matrix_->clear();
  matrix_->setRowCount(nv);
  matrix_->setColumnCount(nv);
  QStringList rows, columns;
  // Series are numbered 1..nv, as SeriesName takes them; the table's rows and columns are 0-based,
  // hence the -1 when cells are placed.
  for (int32_t k = 1; k <= nv; ++k) {
    rows << QStringLiteral("to %1").arg(names.SeriesName(k));
    columns << QStringLiteral("from %1").arg(names.SeriesName(k));
  }
  matrix_->setVerticalHeaderLabels(rows);
  matrix_->setHorizontalHeaderLabels(columns);
  for (int32_t to = 1; to <= nv; ++to) {
    for (int32_t from = 1; from <= nv; ++from) {
      auto* cell = new QTableWidgetItem;
      cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      // A series has no link to itself: the diagonal shows only a dash, with no value, mark or
      // tooltip.
      if (from == to) {
        cell->setText(QStringLiteral("–"));
        matrix_->setItem(to - 1, from - 1, cell);
        continue;
      }
      const real strength = granger.Strength(from, to);
      const real p = granger.PValue(from, to);
      // The comparison is strict. With alpha 0.01, p = 0.0099 is marked and p = 0.01 is not.
      const QString mark = p < alpha ? QStringLiteral(" ") + kSignificantMark : QString();
      QString text = QString::number(strength, 'g', 4) + mark + QStringLiteral("\np ") + PValueText(p);
      QString tip = QStringLiteral("GC from %1 to %2: F = %3, p = %4 (F test)")
                        .arg(names.SeriesName(from), names.SeriesName(to), QString::number(strength, 'g', 6),
                             PValueText(p));
      if (granger.surrogates) {
        // Layer 1 of the surrogates' table is the threshold and layer 2 its p-value, both indexed
        // by (from, to) like Strength.
        const real threshold = granger.surrogates->Value(1, from, to);
        const real surrogateP = granger.surrogates->Value(2, from, to);
        text += QStringLiteral("\nthreshold ") + QString::number(threshold, 'g', 3) + QStringLiteral(" (p ") +
                PValueText(surrogateP) + QStringLiteral(")");
        tip += QStringLiteral("; surrogates' threshold %1, p = %2 among them")
                   .arg(QString::number(threshold, 'g', 6), PValueText(surrogateP));
        // Shaded only when F is strictly above the threshold; an F equal to it stays unshaded.
        if (strength > threshold) cell->setBackground(kAboveThresholdColor);
      }
      cell->setText(text);
      cell->setToolTip(tip);
      matrix_->setItem(to - 1, from - 1, cell);
    }
  }
}

}  // namespace arflow
