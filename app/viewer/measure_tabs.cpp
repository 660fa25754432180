// The results window's tabs of the measures beyond iCoh and gPDC: one grid
// tab for each further measure's table that the results shown hold, like
// iCoh's and gPDC's, and the GC tab for conditional Granger causality.

#include <QTabWidget>

#include <algorithm>
#include <string_view>

#include "app/viewer/granger_tab.h"
#include "app/viewer/model_tab.h"
#include "app/viewer/results_window.h"
#include "app/viewer/spectra_grid_widget.h"

namespace arflow {

namespace {

// The formula of a further measure, as the record names it, for its tab's tooltip.
QString FormulaOf(ModelMeasure measure) {
  const std::string_view formula = NameOf(measure).formula;
  return QString::fromUtf8(formula.data(), static_cast<qsizetype>(formula.size()));
}

}  // namespace

SpectraGridWidget* ResultsWindow::GridWidget(Measure measure) const {
  const auto found = tabs_.find(measure);
  return found == tabs_.end() ? nullptr : found->second.grid;
}

QTableWidget* ResultsWindow::LinksTable(Measure measure) const {
  const auto found = tabs_.find(measure);
  return found == tabs_.end() ? nullptr : found->second.links;
}

bool ResultsWindow::GrangerShown() const {
  return granger_ != nullptr && tabWidget_->currentWidget() == granger_;
}

void ResultsWindow::ShowMeasureTabs() {
  const std::vector<Measure> shown = results_->Measures();
  for (auto it = tabs_.begin(); it != tabs_.end();) {
    if (std::find(shown.begin(), shown.end(), it->first) != shown.end()) {
      ++it;
      continue;
    }
    // The page may still be asked to paint before it goes: it draws nothing.
    it->second.grid->SetGrid(nullptr);
    tabWidget_->removeTab(tabWidget_->indexOf(it->second.page));
    it->second.page->deleteLater();
    it = tabs_.erase(it);
  }
  // The tabs stand in the order of `shown`, so a new one goes where its measure comes.
  for (std::size_t k = 0; k < shown.size(); ++k) {
    const Measure measure = shown[k];
    if (tabs_.contains(measure)) continue;
    const int at =
        tabWidget_->insertTab(static_cast<int>(k), MakeTab(measure), QString::fromLatin1(MeasureName(measure)));
    if (const std::optional<ModelMeasure> model = ModelMeasureOf(measure))
      tabWidget_->setTabToolTip(at, FormulaOf(*model));
  }

  if (!results_->granger) {
    if (granger_ != nullptr) {
      tabWidget_->removeTab(tabWidget_->indexOf(granger_));
      granger_->deleteLater();
      granger_ = nullptr;
    }
    return;
  }
  if (granger_ == nullptr) {
    granger_ = new GrangerTab(tabWidget_);
    const int at = tabWidget_->insertTab(tabWidget_->indexOf(modelTab_), granger_, QStringLiteral("GC"));
    tabWidget_->setTabToolTip(at, FormulaOf(ModelMeasure::kConditionalGranger));
  }
  granger_->Show(*results_, SpectraGrid(*results_, Measure::kICoh));
}

}  // namespace arflow
