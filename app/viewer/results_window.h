#pragma once

// The results window: a run's iCoh and gPDC as two tabs, each a grid of
// spectra beside the list of the strongest links, a tab of the same kind for
// each further measure the run wrote (PDC, DTF, ...; measure_tabs.cpp), a GC
// tab of conditional Granger causality's matrix, and its model in the last;
// the sampling rate that turns the axis into Hz; opening earlier results;
// export as PNG and SVG.

#include <QMainWindow>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "analysis/results/result_set.h"
#include "app/viewer/viewer_dialogs.h"
#include "plot/spectra_grid.h"
#include "toolkit/containers.h"

class QLabel;
class QLineEdit;
class QTabWidget;
class QTableWidget;

namespace arflow {

class GrangerTab;
class ModelTab;
class SpectraGridWidget;
class TimeFrequencyTab;
struct PanelIndex;

class ResultsWindow : public QMainWindow {
  Q_OBJECT

 public:
  // A window of its own also with a parent, which then owns it.
  explicit ResultsWindow(ViewerDialogs dialogs, QWidget* parent = nullptr);
  ~ResultsWindow() override;

  // Reads the whole set that the file at `path` belongs to (any of its
  // tables, its model file or its record; open_results.cpp) and shows it,
  // on the tab of what the file holds. On failure shows the reason, keeps
  // what it showed before and returns false. A measure's file of a run over
  // time, NAME-iCoh.nc or NAME-gPDC.nc, opens in a tab of its own in front
  // (time_frequency_tab.h).
  bool OpenResults(const QString& path);
  // The same for the results a run wrote for the sample file `samplePath`,
  // a path in the file system's 8-bit form.
  bool OpenResultsOfSample(const std::string& samplePath);
  void ShowResults(std::shared_ptr<const ResultSet> results);
  // Replaces the model record of the results shown by the model of order P
  // worked out from the run's `samples` (taken over) on a worker thread, and
  // adds the model's thresholds and intervals to the grids of iCoh, gPDC
  // and, where the results shown have it, PDC when done;
  // `samplePath` names the sample file, `source` its channels.
  void ComputeModel(const std::string& samplePath, Matrix samples, int32_t P, const SampleSource& source = {});

  // The measure of the grid tab shown, or of the last one shown while the
  // Model tab is.
  Measure CurrentMeasure() const;
  void SetCurrentMeasure(Measure measure);
  bool ModelShown() const;
  bool GrangerShown() const;
  void ShowModel();
  ModelTab* Model() const { return modelTab_; }
  // Above the tabs: the warnings of the model record shown, one a line;
  // hidden when it has none.
  QLabel* WarningsBanner() const { return warnings_; }
  // The grid tab's parts of `measure`; nullptr where the results shown have no such tab.
  SpectraGridWidget* GridWidget(Measure measure) const;
  QTableWidget* LinksTable(Measure measure) const;
  // The GC tab, when the results shown hold conditional Granger causality.
  GrangerTab* Granger() const { return granger_; }
  // The tab of a run over time, once one is open.
  TimeFrequencyTab* OverTime() const { return overTime_; }
  QLineEdit* SamplingRateField() const { return samplingRate_; }
  const FrequencyAxis& Axis() const { return axis_; }

  // The toolbar's actions. Like every handler of the window they show a
  // fault's message rather than let it into Qt's event loop.
  void ChooseAndOpenResults();
  void ExportPng();
  void ExportSvg();

 private:
  struct Tab {
    QWidget* page = nullptr;
    SpectraGridWidget* grid = nullptr;
    QTableWidget* links = nullptr;
    std::unique_ptr<SpectraGrid> spectra;
  };
  const Tab& tab(Measure measure) const { return tabs_.at(measure); }
  Tab& tab(Measure measure) { return tabs_.at(measure); }

  QWidget* MakeTab(Measure measure);
  // Adds the tabs of the further measures and the GC tab that the results
  // shown hold, in their order before the Model tab, and drops the others.
  void ShowMeasureTabs();
  void ShowGrids(std::shared_ptr<const ResultSet> results);
  void ShowWarnings(const std::optional<ModelRecord>& record);
  void ShowComputedSignificance();
  void FillLinks(Measure measure);
  void ApplySamplingRate();
  void OpenPair(Measure measure, PanelIndex pair);
  void Export(const QString& kind, const QString& extension);
  void Guarded(const std::function<void()>& handler) noexcept;
  void ShowNotes();
  void OpenOverTime(const std::string& path);
  bool OverTimeShown() const;
  void ExportOverTime(const QString& kind, const QString& extension);

  ViewerDialogs dialogs_;
  std::shared_ptr<const ResultSet> results_;
  std::map<Measure, Tab> tabs_;
  QTabWidget* tabWidget_ = nullptr;
  GrangerTab* granger_ = nullptr;
  TimeFrequencyTab* overTime_ = nullptr;
  QLabel* warnings_ = nullptr;
  ModelTab* modelTab_ = nullptr;
  Measure lastMeasure_ = Measure::kICoh;
  QLineEdit* samplingRate_ = nullptr;
  FrequencyAxis axis_;
};

// Opens a results window, deleted when closed, on what the run wrote for
// `samplePath` (a path in the file system's 8-bit form). With a parent the
// window belongs to it and closes with it. Returns the window, or nullptr
// after showing why the results can't be read.
ResultsWindow* ShowResultsOfRun(const std::string& samplePath, ViewerDialogs dialogs, QWidget* parent = nullptr);

}  // namespace arflow
