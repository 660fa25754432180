#pragma once

// One pair of the grid, large, with labelled axes, in a window of its own.

#include <QDialog>

#include <memory>

#include "plot/grid_layout.h"
#include "plot/spectra_grid.h"

namespace arflow {

class PairDialog : public QDialog {
  Q_OBJECT

 public:
  // Shares the results, so it stays valid when the viewer opens others.
  PairDialog(std::shared_ptr<const ResultSet> results, Measure measure, PanelIndex pair, const FrequencyAxis& axis,
             QWidget* parent = nullptr);

  PanelIndex pair() const { return pair_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::shared_ptr<const ResultSet> results_;
  SpectraGrid grid_;
  PanelIndex pair_;
  FrequencyAxis axis_;
};

}  // namespace arflow
