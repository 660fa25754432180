// Opening earlier results: any file of a set opens the whole set, with the
// tab of what the file holds in front.

#include <QFile>
#include <QStatusBar>
#include <QTabWidget>

#include <exception>
#include <memory>

#include "analysis/results/result_set_files.h"
#include "app/viewer/granger_tab.h"
#include "app/viewer/results_window.h"
#include "app/viewer/time_frequency_tab.h"
#include "plot/time_frequency_picture.h"

namespace arflow {

bool ResultsWindow::OpenResults(const QString& path) {
  try {
    const std::string file = QFile::encodeName(path).toStdString();
    if (path.endsWith(QLatin1String(".nc"))) {
      OpenOverTime(file);
      return true;
    }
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

void ResultsWindow::OpenOverTime(const std::string& path) {
  if (overTime_ == nullptr) {
    auto* tab = new TimeFrequencyTab(tabWidget_);
    // Nothing is shown until it opens: a file that fails leaves no tab.
    try {
      tab->Open(path);
    } catch (...) {
      delete tab;
      throw;
    }
    overTime_ = tab;
    tabWidget_->insertTab(0, overTime_, overTime_->Title());
    connect(overTime_, &TimeFrequencyTab::hovered, this, [this](const QString& text) {
      if (text.isEmpty()) {
        ShowNotes();
      } else {
        statusBar()->showMessage(text);
      }
    });
    connect(overTime_, &TimeFrequencyTab::panelClicked, this,
            [this](PanelIndex pair) { Guarded([&] { ShowTimeFrequencyPair(*overTime_, pair, this); }); });
  } else {
    overTime_->Open(path);
    tabWidget_->setTabText(tabWidget_->indexOf(overTime_), overTime_->Title());
  }
  tabWidget_->setCurrentWidget(overTime_);
  setWindowTitle(QStringLiteral("arflow results · ") + overTime_->Title() + QStringLiteral(" · ") +
                 QFile::decodeName(path.c_str()).section(QLatin1Char('/'), -1));
}

bool ResultsWindow::OverTimeShown() const {
  return overTime_ != nullptr && tabWidget_->currentWidget() == overTime_;
}

// The time-frequency grid as --plot draws it: a picture of pixels only.
void ResultsWindow::ExportOverTime(const QString& kind, const QString& extension) {
  if (extension != QLatin1String("png")) {
    dialogs_.showMessage(this, QStringLiteral("The time-frequency grid exports as PNG only: use Export PNG…"));
    return;
  }
  const QString suggested = QFile::decodeName(overTime_->Stem().c_str()) + QLatin1Char('-') +
                            overTime_->Title().section(QLatin1Char(' '), 0, 0) + QStringLiteral("-over-time.png");
  const QString path = dialogs_.chooseSavePath(this, QStringLiteral("Export %1").arg(kind),
                                               QStringLiteral("%1 (*.%2)").arg(kind, extension), suggested);
  if (path.isEmpty()) return;
  SavePicturePng(overTime_->Image(), QFile::encodeName(path).toStdString());
  statusBar()->showMessage(QStringLiteral("Saved ") + path);
}

}  // namespace arflow
