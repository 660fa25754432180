// The main window's run opening the results viewer, behind the window's own
// modal seam.
#include "app/results_viewer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>

#include "app/main_window.h"
#include "app/viewer/model_tab.h"
#include "app/viewer/results_window.h"
#include "app/viewer/spectra_grid_widget.h"
#include "tests/app/modal_recorder.h"
#include "tests/scratch_folder.h"

namespace arflow {
namespace {

using testing_files::ReadBytes;
using testing_files::ScratchFolder;

TEST(WindowRun, OpensTheViewerOnItsResultsOnceTheFinishedBoxIsClosed) {
  ScratchFolder folder;
  const std::string sample = folder.Write("five_series.txt", ReadBytes(ARFLOW_EXAMPLE_FILE));
  ModalRecorder modals;
  TForm1 form;
  OpenResultsAfterRuns(form);
  bool viewerDuringTheBox = true;
  const auto record = Modals().messageBox;
  Modals().messageBox = [&](QMessageBox& box) {
    viewerDuringTheBox = !form.findChildren<ResultsWindow*>().isEmpty();
    return record(box);
  };

  modals.choices.push_back(QString::fromStdString(sample));
  form.FileButt->click();
  form.GoButt->click();  // the defaults: 5 series, order 3, counted samples, 128 frequencies
  while (form.Running()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);  // the run's worker
  EXPECT_EQ(modals.Texts(), std::vector<std::string>{"finished"});
  EXPECT_FALSE(viewerDuringTheBox);

  const QList<ResultsWindow*> viewers = form.findChildren<ResultsWindow*>();
  ASSERT_EQ(viewers.size(), 1);
  EXPECT_TRUE(viewers[0]->isVisible());
  EXPECT_TRUE(viewers[0]->isWindow());
  EXPECT_EQ(viewers[0]->windowTitle(), QStringLiteral("arflow results · five_series"));
  const QTableWidget* links = viewers[0]->LinksTable(Measure::kICoh);
  ASSERT_EQ(links->rowCount(), 20);
  EXPECT_EQ(links->item(0, 0)->text(), QStringLiteral("1")) << "series 1 drives the strongest links";

  // The Model tab works the run's model out from the window's samples.
  const ModelTab* model = viewers[0]->Model();
  QElapsedTimer clock;
  clock.start();
  while (model->Computing() && clock.elapsed() < 60000) QApplication::processEvents(QEventLoop::AllEvents, 50);
  ASSERT_TRUE(model->Record() && model->Record()->order_selection) << model->Status().toStdString();
  EXPECT_EQ(model->Record()->order, 3);
  EXPECT_EQ(model->Record()->samples, 2000);
  EXPECT_EQ(model->Record()->order_selection->table.Chosen(Criterion::kAic), 3);

  // With it the asymptotic statistics: every panel gets its threshold and
  // interval, and the list the p-value at each peak.
  for (const Measure m : {Measure::kICoh, Measure::kGPDC}) {
    SCOPED_TRACE(MeasureName(m));
    const SpectraGrid* grid = viewers[0]->GridWidget(m)->Grid();
    ASSERT_TRUE(grid);
    EXPECT_TRUE(grid->HasThresholds() && grid->HasIntervals());
    const PanelCurve curve = grid->Curve(2, 1);
    ASSERT_EQ(curve.low.size(), static_cast<std::size_t>(grid->NumLines()));
    for (std::size_t t = 0; t < curve.low.size(); ++t) EXPECT_LE(curve.low[t], curve.high[t]);
    const QTableWidget* list = viewers[0]->LinksTable(m);
    ASSERT_EQ(list->rowCount(), 20);
    // The strongest link is a true one, far above chance.
    EXPECT_EQ(list->item(0, 5)->text(), QStringLiteral("✓"));
    // Its p-value lies below what one less a CDF holds in double: only the
    // bound is shown.
    EXPECT_EQ(list->item(0, 4)->text(), QStringLiteral("< 1e-16"));
    // The value at frequency zero stands apart, a number of its own.
    bool ok = false;
    list->item(0, 6)->text().toDouble(&ok);
    EXPECT_TRUE(ok) << list->item(0, 6)->text().toStdString();
  }
}

TEST(WindowViewerDialogs, RunThroughTheWindowsModalSeam) {
  ModalRecorder modals;
  const ViewerDialogs dialogs = WindowViewerDialogs();
  dialogs.showMessage(nullptr, QStringLiteral("No results of x.txt"));
  ASSERT_EQ(modals.boxes.size(), 1u);
  EXPECT_EQ(modals.boxes[0].text, QStringLiteral("No results of x.txt"));
  EXPECT_EQ(modals.boxes[0].title, ApplicationTitle());

  ScratchFolder folder;
  const QString table = QString::fromStdString(folder.Write("s-iCoh.txt", ""));
  modals.choices = {table, std::nullopt};
  EXPECT_EQ(dialogs.chooseTable(nullptr), table);
  EXPECT_EQ(dialogs.chooseSavePath(nullptr, "Export PNG", "PNG (*.png)", table), QString());
  ASSERT_EQ(modals.dialogs.size(), 2u);
  // Any file of a set opens it.
  for (const char* pattern : {"*-iCoh.txt", "*-PDC-threshold.txt", "*-GC.txt", "*-model.json"})
    EXPECT_TRUE(modals.dialogs[0].nameFilter.contains(QLatin1String(pattern))) << pattern;
}

}  // namespace
}  // namespace arflow
