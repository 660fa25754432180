/*
 * ResultsWindow shows a set of results in tabs: one per measure, each a grid of spectra beside a
 * ranked table of links, then the Model tab, with a banner of the model's warnings above them all.
 * ShowResults is the way in: ShowGrids builds every grid from the shared ResultSet before swapping
 * it in, then the model tab, the warnings, the title and the notes follow. The sampling-rate field
 * sets the frequency axis that every grid and link table formats with. When the model tab finishes
 * a computation, its significance goes into a copy of the set, which is shown again through
 * ShowGrids. Handlers called from Qt run inside Guarded, so a std::exception becomes a message
 * instead of leaving the handler.
 */
#include "app/viewer/results_window.h"

#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>
#include <exception>
#include <memory>
#include <optional>

#include "analysis/results/strongest_links.h"
#include "app/viewer/model_tab.h"
#include "app/viewer/pair_dialog.h"
#include "app/viewer/spectra_grid_widget.h"
#include "plot/grid_export.h"

namespace arflow {

namespace {

// The measures given a tab when the window is built, in this tab order; MakeTab runs once for
// each.
constexpr Measure kMeasures[] = {Measure::kICoh, Measure::kGPDC};
const QString kSignificantMark = QStringLiteral("✓");

// Cells are selectable but not editable, since the flags leave out ItemIsEditable; numbers align
// right.
QTableWidgetItem* Cell(const QString& text, bool number) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  if (number) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return item;
}

// Below 1e-16 a p-value is one less a CDF lost in double's rounding: only
// its bound is known.
QString PValueCell(real p) {
  // For example, p = 3e-17 shows as "< 1e-16", and p = 0.0123 shows as "0.012" with two
  // significant digits.
  return p < 1e-16 ? QStringLiteral("< 1e-16") : QString::number(p, 'g', 2);
}

}  // namespace

ResultsWindow::ResultsWindow(ViewerDialogs dialogs, QWidget* parent)
    : QMainWindow(parent), dialogs_(std::move(dialogs)) {
  setWindowTitle(QStringLiteral("arflow results"));
  QToolBar* tools = addToolBar(QStringLiteral("Results"));
  tools->setMovable(false);
  tools->addAction(QStringLiteral("Open results…"), this, &ResultsWindow::ChooseAndOpenResults);
  tools->addAction(QStringLiteral("Export PNG…"), this, &ResultsWindow::ExportPng);
  tools->addAction(QStringLiteral("Export SVG…"), this, &ResultsWindow::ExportSvg);
  tools->addSeparator();
  tools->addWidget(new QLabel(QStringLiteral(" Sampling rate (Hz): "), tools));
  samplingRate_ = new QLineEdit(tools);
  samplingRate_->setPlaceholderText(QStringLiteral("cycles/sample"));
  samplingRate_->setMaximumWidth(120);
  samplingRate_->setToolTip(
      QStringLiteral("Type the sampling rate to see frequencies in Hz; leave empty for cycles per sample."));
  tools->addWidget(samplingRate_);
  // editingFinished comes straight from Qt's event loop, so a throw in ApplySamplingRate is caught
  // here; the destructor cuts this connection.
  connect(samplingRate_, &QLineEdit::editingFinished, this, [this] { Guarded([this] { ApplySamplingRate(); }); });

  tabWidget_ = new QTabWidget(this);
  for (const Measure m : kMeasures) tabWidget_->addTab(MakeTab(m), QString::fromLatin1(MeasureName(m)));
  modelTab_ = new ModelTab(tabWidget_);
  tabWidget_->addTab(modelTab_, QStringLiteral("Model"));
  // After a computation, its significance goes into the grids, and the computed model's warnings
  // replace those of the opened set.
  connect(modelTab_, &ModelTab::computed, this, [this] {
    Guarded([this] {
      ShowComputedSignificance();
      ShowWarnings(modelTab_->Record());
    });
  });
  // lastMeasure_ changes only when a measure's page comes in front, so on the Model tab it keeps
  // the measure shown last.
  connect(tabWidget_, &QTabWidget::currentChanged, this, [this](int index) {
    for (const auto& [measure, t] : tabs_)
      if (tabWidget_->widget(index) == t.page) lastMeasure_ = measure;
  });
  // A banner the user can't miss on any tab, the grids' and the model's.
  warnings_ = new QLabel(this);
  warnings_->setTextFormat(Qt::PlainText);
  warnings_->setWordWrap(true);
  warnings_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  warnings_->setStyleSheet(
      QStringLiteral("QLabel { background: #fff4ce; color: #3a2d00; padding: 6px; border-bottom: 1px solid #e0c060; }"));
  warnings_->hide();
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(warnings_);
  layout->addWidget(tabWidget_);
  setCentralWidget(central);
  // Called for its side effect: QMainWindow makes the status bar now, so it stands before any
  // message.
  statusBar();
  resize(1200, 820);
}

// The rate field loses its focus while the window's widgets go, and would
// call on a window that is no longer whole.
ResultsWindow::~ResultsWindow() { QObject::disconnect(samplingRate_, nullptr, this, nullptr); }

// tabs_[measure] creates the entry that tab() later finds; the splitter has no parent until the
// constructor's addTab takes it.
QWidget* ResultsWindow::MakeTab(Measure measure) {
  auto* splitter = new QSplitter(Qt::Horizontal);
  Tab& t = tabs_[measure];
  t.page = splitter;
  t.grid = new SpectraGridWidget(splitter);
  // Seven columns: From, To, Peak, At, p, the significance mark, and the value at frequency zero.
  t.links = new QTableWidget(0, 7, splitter);
  t.links->setHorizontalHeaderLabels({QStringLiteral("From"), QStringLiteral("To"), QStringLiteral("Peak"),
                                      QStringLiteral("At"), QStringLiteral("p"), QString(),
                                      QStringLiteral("At f = 0")});
  t.links->verticalHeader()->setVisible(false);
  t.links->setSelectionBehavior(QAbstractItemView::SelectRows);
  t.links->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  t.links->setToolTip(
      QStringLiteral("Every ordered pair with the peak of its spectrum above frequency zero, strongest first "
                     "and, where thresholds are known, those above them before the others; its p-value there "
                     "when worked out after a run, %1 where the peak lies above the null threshold, and apart "
                     "the value at frequency zero; double-click a pair to see it large.")
          .arg(kSignificantMark));
  // The grid takes four parts of any extra width and the links table one.
  splitter->setStretchFactor(0, 4);
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({820, 380});

  connect(t.grid, &SpectraGridWidget::hovered, this, [this](const QString& text) {
    if (text.isEmpty()) {
      ShowNotes();
    } else {
      statusBar()->showMessage(text);
    }
  });
  connect(t.grid, &SpectraGridWidget::panelClicked, this,
          [this, measure](PanelIndex pair) { Guarded([&] { OpenPair(measure, pair); }); });
  connect(t.links, &QTableWidget::cellDoubleClicked, this, [this, measure](int row, int) {
    const QTableWidget* links = tab(measure).links;
    // The pair is built with the To column first and From second, the order PanelIndex takes
    // elsewhere as {to, from}.
    const PanelIndex pair{links->item(row, 1)->text().toInt(), links->item(row, 0)->text().toInt()};
    Guarded([&] { OpenPair(measure, pair); });
  });
  return splitter;
}

// On a load error the message is shown and the window keeps what it showed before.
bool ResultsWindow::OpenResultsOfSample(const std::string& samplePath) {
  try {
    ShowResults(std::make_shared<const ResultSet>(LoadResultsOfSample(samplePath)));
    return true;
  } catch (const std::exception& e) {
    dialogs_.showMessage(this, QFile::decodeName(e.what()));
    return false;
  }
}

void ResultsWindow::ShowResults(std::shared_ptr<const ResultSet> results) {
  ShowGrids(std::move(results));
  // A recording's rate fills an empty field; what the user types still wins.
  const double rate = tab(Measure::kICoh).spectra->RecordedSamplingRate();
  if (rate > 0 && samplingRate_->text().isEmpty()) {
    samplingRate_->setText(QString::number(rate, 'g', 12));
    ApplySamplingRate();
  }
  if (results_->record) {
    modelTab_->ShowRecord(*results_->record);
  } else {
    modelTab_->ShowMissing(QFile::decodeName(results_->recordMissing.c_str()));
  }
  ShowWarnings(results_->record);
  // With no iCoh table, the gPDC tab comes in front unless the Model tab already is.
  if (!results_->icoh && !ModelShown()) SetCurrentMeasure(Measure::kGPDC);
  setWindowTitle(QStringLiteral("arflow results · ") + tab(Measure::kICoh).spectra->Name());
  ShowNotes();
}

void ResultsWindow::ShowGrids(std::shared_ptr<const ResultSet> results) {
  // Every grid first: until they stand, the widgets keep drawing the results shown before.
  std::map<Measure, std::unique_ptr<SpectraGrid>> grids;
  // The grids are built before results_ changes, so a SpectraGrid that throws leaves results_ and
  // the tabs as they were.
  for (const Measure m : results->Measures()) grids[m] = std::make_unique<SpectraGrid>(*results, m);
  results_ = std::move(results);
  ShowMeasureTabs();
  for (auto& [m, t] : tabs_) {
    // Each tab takes ownership of its new grid; the widget is pointed at it, and the links are
    // refilled against the new results_.
    t.spectra = std::move(grids.at(m));
    t.grid->SetGrid(t.spectra.get());
    t.grid->SetAxis(axis_);
    FillLinks(m);
  }
}

// An empty list hides the banner, so a set without a record, or without warnings, clears any
// earlier one.
void ResultsWindow::ShowWarnings(const std::optional<ModelRecord>& record) {
  QStringList lines;
  if (record)
    for (const ModelWarning& warning : record->warnings)
      lines << QStringLiteral("⚠ Warning: ") + QString::fromStdString(warning.message);
  warnings_->setText(lines.join(QLatin1Char('\n')));
  warnings_->setVisible(!lines.isEmpty());
}

void ResultsWindow::ComputeModel(const std::string& samplePath, Matrix samples, int32_t P,
                                 const SampleSource& source) {
  // PDC's thresholds where its tab shows.
  const bool withPdc = results_ && results_->table(Measure::kPdc);
  modelTab_->Compute(samplePath, std::move(samples), P, results_ ? results_->NumLines() : 0, withPdc, source);
}

void ResultsWindow::ShowComputedSignificance() {
  const std::optional<Significance>& significance = modelTab_->ComputedSignificance();
  // Statistics of another shape than the tables shown are of other results.
  if (!results_ || !significance || significance->series != results_->NV() ||
      significance->frequencies != results_->NumLines())
    return;
  // The shown set is const and may be shared with open PairDialogs, so the new tables go into a
  // copy.
  auto results = std::make_shared<ResultSet>(*results_);
  results->icohSignificance = SignificanceTablesOf(*significance, significance->icoh);
  results->gpdcSignificance = SignificanceTablesOf(*significance, significance->gpdc);
  // PDC's tables are replaced only when the set has a PDC table and the job computed its
  // thresholds.
  if (results->further.contains(Measure::kPdc) && !significance->pdc.threshold.empty())
    results->further.at(Measure::kPdc).significance = SignificanceTablesOf(*significance, significance->pdc);
  ShowGrids(std::move(results));
}

Measure ResultsWindow::CurrentMeasure() const { return lastMeasure_; }

void ResultsWindow::SetCurrentMeasure(Measure measure) { tabWidget_->setCurrentWidget(tab(measure).page); }

bool ResultsWindow::ModelShown() const { return tabWidget_->currentWidget() == modelTab_; }

void ResultsWindow::ShowModel() { tabWidget_->setCurrentWidget(modelTab_); }

void ResultsWindow::FillLinks(Measure measure) {
  QTableWidget* links = tab(measure).links;
  // Rows are cleared first, so a measure without a table is left with an empty list.
  links->setRowCount(0);
  if (!results_ || !results_->table(measure)) return;
  const ConnectivityTable& table = *results_->table(measure);
  const auto& significance = results_->significance(measure);
  const std::vector<Link> ranked = StrongestLinks(table, significance ? &*significance : nullptr);
  links->setRowCount(static_cast<int>(ranked.size()));
  for (int row = 0; row < static_cast<int>(ranked.size()); ++row) {
    const Link& link = ranked[static_cast<std::size_t>(row)];
    // A peakIndex of 0 means no peak lies above frequency zero; the pair is still listed, with
    // dashes for its peak and no frequency.
    const bool found = link.peakIndex > 0;
    links->setItem(row, 0, Cell(tab(measure).spectra->SeriesName(link.from), true));
    links->setItem(row, 1, Cell(tab(measure).spectra->SeriesName(link.to), true));
    links->setItem(row, 2, Cell(found ? QString::number(link.peak, 'f', 4) : QStringLiteral("–"), true));
    links->setItem(row, 3,
                   Cell(found ? axis_.Format(FrequencyOfIndex(link.peakIndex, table.NumLines)) : QString(), true));
    const bool known = found && significance;
    // A p-value needs a peak, significance tables and their pValue table; a non-finite value shows
    // as a dash.
    const bool withP = known && significance->pValue;
    const real p = withP ? significance->pValue->Value(link.peakIndex, link.from, link.to) : 0;
    links->setItem(row, 4, Cell(withP && std::isfinite(p) ? PValueCell(p) : QStringLiteral("–"), true));
    const bool above = known && AboveThreshold(*significance, link.peakIndex, link.from, link.to, link.peak);
    links->setItem(row, 5, Cell(above ? kSignificantMark : QString(), false));
    links->setItem(row, 6, Cell(std::isfinite(link.atZero) ? QString::number(link.atZero, 'f', 4)
                                                            : QStringLiteral("–"), true));
  }
}

void ResultsWindow::ApplySamplingRate() {
  const QString text = samplingRate_->text().trimmed();
  FrequencyAxis axis;
  if (!text.isEmpty()) {
    bool ok = false;
    // The C locale reads "250.5" the same way whatever the user's locale. Text such as "abc", "-5"
    // or "inf" leaves the axis unchanged and only puts a message in the status bar.
    axis.samplingRate = QLocale::c().toDouble(text, &ok);
    if (!ok || !std::isfinite(axis.samplingRate) || axis.samplingRate <= 0) {
      statusBar()->showMessage(QStringLiteral("Sampling rate: \"%1\" is not a positive number of Hz; "
                                              "leave the field empty for cycles per sample.")
                                   .arg(text));
      return;
    }
  }
  // An empty field gets here with a default FrequencyAxis, which puts the axes back in cycles per
  // sample.
  axis_ = axis;
  for (const auto& [m, t] : tabs_) {
    t.grid->SetAxis(axis_);
    FillLinks(m);
  }
}

void ResultsWindow::OpenPair(Measure measure, PanelIndex pair) {
  if (!results_) return;
  // The dialog has this window as its parent and deletes itself on close; it holds its own share
  // of results_, so it outlives a later ShowResults.
  auto* dialog = new PairDialog(results_, measure, pair, axis_, this);
  dialog->show();
}

void ResultsWindow::Guarded(const std::function<void()>& handler) noexcept {
  try {
    handler();
  } catch (const std::exception& e) {
    // Showing the message can throw as well; the inner catch keeps the noexcept promise from
    // ending the program.
    try {
      dialogs_.showMessage(this, QFile::decodeName(e.what()));
    } catch (...) {
    }
  }
}

void ResultsWindow::ChooseAndOpenResults() {
  Guarded([this] {
    const QString path = dialogs_.chooseTable(this);
    if (!path.isEmpty()) OpenResults(path);
  });
}

void ResultsWindow::ExportPng() {
  Guarded([this] { Export(QStringLiteral("PNG"), QStringLiteral("png")); });
}

void ResultsWindow::ExportSvg() {
  Guarded([this] { Export(QStringLiteral("SVG"), QStringLiteral("svg")); });
}

void ResultsWindow::Export(const QString& kind, const QString& extension) {
  // The over-time tab exports before anything else; the Model and Granger tabs refuse; any other
  // tab exports the grid of the last measure shown.
  if (OverTimeShown()) {
    ExportOverTime(kind, extension);
    return;
  }
  if (ModelShown() || GrangerShown()) {
    dialogs_.showMessage(this, QStringLiteral("Export saves the grid of a measure's tab, such as iCoh or gPDC: "
                                              "choose one."));
    return;
  }
  const Measure measure = CurrentMeasure();
  if (!results_ || !results_->table(measure)) {
    dialogs_.showMessage(
        this, QStringLiteral("There is no %1 table to export.").arg(QString::fromLatin1(MeasureName(measure))));
    return;
  }
  const QString suggested = QFile::decodeName(results_->stem.c_str()) + QLatin1Char('-') +
                            QString::fromLatin1(MeasureName(measure)) + QLatin1Char('.') + extension;
  const QString path = dialogs_.chooseSavePath(this, QStringLiteral("Export %1").arg(kind),
                                               QStringLiteral("%1 (*.%2)").arg(kind, extension), suggested);
  if (path.isEmpty()) return;
  const SpectraGrid& grid = *tab(measure).spectra;
  // The image size follows from the number of series in the grid.
  const QSize size = DefaultGridImageSize(grid.NV());
  if (extension == QLatin1String("svg")) {
    SaveGridSvg(grid, axis_, size, path);
  } else {
    SaveGridPng(grid, axis_, size, path);
  }
  statusBar()->showMessage(QStringLiteral("Saved ") + path);
}

void ResultsWindow::ShowNotes() {
  if (!results_ || results_->notes.empty()) {
    statusBar()->clearMessage();
    return;
  }
  QStringList notes;
  for (const std::string& note : results_->notes) notes << QFile::decodeName(note.c_str());
  // The set's notes are joined with spaces; with none, the status bar is cleared so no stale hover
  // text stays.
  statusBar()->showMessage(notes.join(QLatin1Char(' ')));
}

ResultsWindow* ShowResultsOfRun(const std::string& samplePath, ViewerDialogs dialogs, QWidget* parent) {
  auto* window = new ResultsWindow(std::move(dialogs), parent);
  // The window deletes itself on close. If opening fails it is deleted at once and never shown,
  // and the caller gets nullptr.
  window->setAttribute(Qt::WA_DeleteOnClose);
  if (!window->OpenResultsOfSample(samplePath)) {
    delete window;
    return nullptr;
  }
  window->show();
  return window;
}

}  // namespace arflow
