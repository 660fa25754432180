// Saves a picture of the results window on a table, with the pointer resting
// on the strongest link's peak: arflow_viewer_screenshot TABLE.txt FILE.png
// With --model after them, the picture is of the Model tab instead; with
// --tab NAME, of the tab of that measure (PDC, DTF, ..., or GC). With
// --computed SAMPLES.txt NT NV P after them, the window first works out the
// model of order P and its significance from the samples, as after a run
// from the main window. On a measure's file of a run over time
// (NAME-gPDC.nc), the picture is of its time-frequency grid, with the slider
// halfway and the pointer on the panel of series 1 on series 2 there.
// Run it on the offscreen platform to make the picture without a display.

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QPixmap>
#include <QSlider>
#include <QTableWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QTabWidget>

#include "app/viewer/granger_tab.h"
#include "app/viewer/model_tab.h"
#include "app/viewer/results_window.h"
#include "app/viewer/spectra_grid_widget.h"
#include "app/viewer/time_frequency_tab.h"
#include "plot/curve_columns.h"
#include "toolkit/floating_point_faults.h"
#include "toolkit/sample_reader.h"

int main(int argc, char** argv) {
  arflow::SetFloatingPointEnvironment();
  QApplication application(argc, argv);
  const bool model = argc == 4 && std::strcmp(argv[3], "--model") == 0;
  const bool computed = argc == 8 && std::strcmp(argv[3], "--computed") == 0;
  const char* tab = argc == 5 && std::strcmp(argv[3], "--tab") == 0 ? argv[4] : nullptr;
  if (argc != 3 && !model && !computed && tab == nullptr) {
    std::fprintf(stderr, "usage: %s TABLE.txt|MEASURE.nc FILE.png [--model | --tab NAME | --computed SAMPLES.txt NT NV P]\n",
                 argv[0]);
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
  arflow::TimeFrequencyTab* over_time = window.OverTime();
  window.resize(over_time != nullptr ? QSize(1500, 860) : QSize(1280, 820));
  if (model) window.ShowModel();
  if (tab != nullptr) {
    const auto measures = arflow::SpectralMeasures();
    const auto named = std::find_if(measures.begin(), measures.end(),
                                    [tab](arflow::Measure m) { return std::strcmp(arflow::MeasureName(m), tab) == 0; });
    if (named != measures.end() && window.GridWidget(*named) != nullptr) {
      window.SetCurrentMeasure(*named);
    } else if (std::strcmp(tab, "GC") == 0 && window.Granger() != nullptr) {
      window.findChild<QTabWidget*>()->setCurrentWidget(window.Granger());
    } else {
      std::fprintf(stderr, "%s: the results have no tab %s\n", argv[0], tab);
      return 1;
    }
  }
  window.show();
  QApplication::processEvents();
  if (computed) {
    arflow::Matrix samples;
    std::string why;
    if (!arflow::ReadTxt1(std::atoi(argv[5]), std::atoi(argv[6]), argv[4], samples, &why)) {
      std::fprintf(stderr, "%s: %s\n", argv[4], why.c_str());
      return 1;
    }
    window.ComputeModel(argv[4], std::move(samples), std::atoi(argv[7]));
    QElapsedTimer clock;
    clock.start();
    while (window.Model()->Computing() && clock.elapsed() < 120000) QApplication::processEvents();
  }

  // Rest the pointer on the peak of the strongest link, so the status bar
  // shows what hovering tells.
  const QTableWidget* links = window.LinksTable(window.CurrentMeasure());
  if (over_time != nullptr) {
    const int32_t middle = over_time->TimeSlider()->maximum() / 2;
    over_time->TimeSlider()->setValue(middle);
    QWidget* picture = over_time->Picture();
    const QPoint at = over_time->PointOf(2, 1, middle / 2, 4);
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(picture->mapToGlobal(at)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(picture, &move);
    QApplication::processEvents();
  }
  const bool grid_shown = !model && !window.GrangerShown() && over_time == nullptr;
  if (grid_shown && links->rowCount() > 0) {
    const arflow::PanelIndex panel{links->item(0, 1)->text().toInt(), links->item(0, 0)->text().toInt()};
    arflow::SpectraGridWidget* grid = window.GridWidget(window.CurrentMeasure());
    const auto spectrum = grid->Grid()->Curve(panel.to, panel.from).values;
    // Above frequency zero, as the links list finds the peak.
    const auto from = spectrum.size() > 1 ? spectrum.begin() + 1 : spectrum.begin();
    const auto peak = std::max_element(from, spectrum.end()) - spectrum.begin();
    const QRect area = grid->Layout().plotArea(panel.to, panel.from);
    const QPoint at(area.left() + arflow::ColumnOfSample(peak, grid->Grid()->NumLines(), area.width()),
                    area.center().y());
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
