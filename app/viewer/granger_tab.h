#pragma once

// The GC tab of the results window: conditional Granger causality, one value
// per ordered pair rather than a spectrum, as a matrix (row: to, column:
// from) of the strengths of NAME-GC.txt with the p-values of their F test,
// and the surrogates' thresholds of NAME-GC-threshold.txt when the run wrote
// them.

#include <QWidget>

#include "analysis/results/result_set.h"
#include "plot/spectra_grid.h"

class QLabel;
class QTableWidget;

namespace arflow {

class GrangerTab : public QWidget {
  Q_OBJECT

 public:
  explicit GrangerTab(QWidget* parent = nullptr);

  // Shows the GC tables of `results` (which must hold them), the series
  // named as `names` names them, a link marked where its F test's p-value
  // lies below the level of the record's significance (0.01 without one).
  void Show(const ResultSet& results, const SpectraGrid& names);

  QTableWidget* Matrix() const { return matrix_; }
  QLabel* Caption() const { return caption_; }

 private:
  QLabel* caption_ = nullptr;
  QTableWidget* matrix_ = nullptr;
};

}  // namespace arflow
