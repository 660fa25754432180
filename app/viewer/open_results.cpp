// Opening earlier results: any file of a set opens the whole set, with the
// tab of what the file holds in front.

#include <QFile>
#include <QTabWidget>

#include <exception>
#include <memory>

#include "analysis/results/result_set_files.h"
#include "app/viewer/granger_tab.h"
#include "app/viewer/results_window.h"

namespace arflow {

bool ResultsWindow::OpenResults(const QString& path) {
  try {
    const std::string file = QFile::encodeName(path).toStdString();
    ShowResults(std::make_shared<const ResultSet>(LoadResultsOfFile(file)));
    // A file the set left out (of another run) has no tab: the set shows as it opened.
    const ResultFileName name = *ResultFileNameOf(file);
    switch (name.kind) {
      case ResultFileKind::kSpectral:
        if (GridWidget(name.measure) != nullptr) SetCurrentMeasure(name.measure);
        break;
      case ResultFileKind::kGranger:
        if (granger_ != nullptr) tabWidget_->setCurrentWidget(granger_);
        break;
      case ResultFileKind::kModel:
        ShowModel();
        break;
      case ResultFileKind::kCsv:
        break;
    }
    return true;
  } catch (const std::exception& e) {
    dialogs_.showMessage(this, QFile::decodeName(e.what()));
    return false;
  }
}

}  // namespace arflow
