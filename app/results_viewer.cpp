#include "app/results_viewer.h"

#include <QFileDialog>

#include "analysis/model/var_model.h"
#include "analysis/results/connectivity_netcdf.h"
#include "analysis/results/result_set_files.h"
#include "app/main_window.h"
#include "app/platform.h"
#include "app/viewer/results_window.h"

namespace arflow {

namespace {

QString RunFileDialog(QWidget* parent, const QString& title, const QString& filter, QFileDialog::AcceptMode mode,
                      const QString& suggested) {
  QFileDialog dialog(parent, title, suggested, filter);
  dialog.setAcceptMode(mode);
  dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  if (!Modals().fileDialog(dialog)) return {};
  const QStringList chosen = dialog.selectedFiles();
  return chosen.isEmpty() ? QString() : chosen.first();
}

// Every file of a set opens the set, and a measure's file of a run over
// time its time-frequency grid; any other file is there to choose, and the
// viewer says why it doesn't open.
QString ResultFilesFilter() {
  QStringList patterns;
  for (const std::string& suffix : ResultSetSuffixes()) patterns << QLatin1Char('*') + QString::fromStdString(suffix);
  for (const std::string_view suffix : {kICohNetcdfSuffix, kGPDCNetcdfSuffix})
    patterns << QLatin1Char('*') + QString::fromLatin1(suffix.data(), static_cast<qsizetype>(suffix.size()));
  return QStringLiteral("Results (%1);;All files (*)").arg(patterns.join(QLatin1Char(' ')));
}

}  // namespace

ViewerDialogs WindowViewerDialogs() {
  ViewerDialogs dialogs;
  dialogs.chooseTable = [](QWidget* parent) {
    return RunFileDialog(parent, QStringLiteral("Open results"), ResultFilesFilter(), QFileDialog::AcceptOpen,
                         QString());
  };
  dialogs.chooseSavePath = [](QWidget* parent, const QString& title, const QString& filter, const QString& suggested) {
    return RunFileDialog(parent, title, filter, QFileDialog::AcceptSave, suggested);
  };
  dialogs.showMessage = [](QWidget*, const QString& text) { ShowMessage(text.toStdString()); };
  return dialogs;
}

void OpenResultsAfterRuns(TForm1& form) {
  form.ShowResults = [&form](const std::string& resultBase) {
    ResultsWindow* viewer = ShowResultsOfRun(resultBase, WindowViewerDialogs(), &form);
    // The window keeps its samples for the next run; the viewer works on a copy.
    if (viewer && form.Run.X.NR > 0) viewer->ComputeModel(form.Run.FN, CopyOf(form.Run.X), form.Run.Q, form.RunSource);
  };
}

}  // namespace arflow
