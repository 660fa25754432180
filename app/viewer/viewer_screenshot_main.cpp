// Saves a picture of the results window on a table, with the pointer resting
// on the strongest link's peak: arflow_viewer_screenshot TABLE.txt FILE.png
// With --model after them, the picture is of the Model tab instead.
// Run it on the offscreen platform to make the picture without a display.

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QPixmap>
#include <QTableWidget>

#include <cstdio>
#include <cstring>

#include "analysis/connectivity_table_reader.h"
#include "app/viewer/curve_columns.h"
#include "app/viewer/results_window.h"
#include "app/viewer/spectra_grid_widget.h"
#include "toolkit/floating_point_faults.h"

int main(int argc, char** argv) {
  arflow::SetFloatingPointEnvironment();
  QApplication application(argc, argv);
  const bool model = argc == 4 && std::strcmp(argv[3], "--model") == 0;
  if (argc != 3 && !model) {
    std::fprintf(stderr, "usage: %s TABLE.txt FILE.png [--model]\n", argv[0]);
    return 2;
  }
  bool failed = false;
  arflow::ViewerDialogs dialogs;
  dialogs.chooseTable = [](QWidget*) { return QString(); };
  dialogs.chooseSavePath = [](QWidget*, const QString&, const QString&, const QString&) { return QString(); };
  dialogs.showMessage = [&failed](QWidget*, const QString& text) {
    std::fprintf(stderr, "%s\n", qPrintable(text));
    failed = true;
  };

  arflow::ResultsWindow window(dialogs);
  if (!window.OpenResults(QFile::decodeName(argv[1]))) return 1;
  window.resize(1280, 820);
  if (model) window.ShowModel();
  window.show();
  QApplication::processEvents();

  // Rest the pointer on the peak of the strongest link, so the status bar
  // shows what hovering tells.
  const QTableWidget* links = window.LinksTable(window.CurrentMeasure());
  if (!model && links->rowCount() > 0) {
    const arflow::PanelIndex panel{links->item(0, 1)->text().toInt(), links->item(0, 0)->text().toInt()};
    arflow::SpectraGridWidget* grid = window.GridWidget(window.CurrentMeasure());
    const arflow::ConnectivityTable table = arflow::ReadConnectivityTable(argv[1]);
    const auto spectrum = table.Spectrum(panel.from, panel.to);
    const auto peak = std::max_element(spectrum.begin(), spectrum.end()) - spectrum.begin();
    const QRect area = grid->Layout().plotArea(panel.to, panel.from);
    const QPoint at(area.left() + arflow::ColumnOfSample(peak, table.NumLines, area.width()), area.center().y());
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(grid->mapToGlobal(at)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(grid, &move);
    QApplication::processEvents();
  }
  if (failed || !window.grab().save(QString::fromLocal8Bit(argv[2]))) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
    return 1;
  }
  return 0;
}
