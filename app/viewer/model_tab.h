#pragma once

// The Model tab of the results window: the information criteria over the
// order, the eigenvalues of the companion matrix and the whiteness of the
// residuals in words, with the share of each series' variance the model
// explains. It shows a model record read from a file, or works one out from
// a run's samples on a worker thread while the window goes on.

#include <QWidget>

#include <memory>
#include <optional>
#include <string>

#include "analysis/results/model_record.h"
#include "analysis/significance/significance.h"
#include "toolkit/containers.h"

class QLabel;
class QProgressBar;
class QTableWidget;
class QThread;
class QTimer;

namespace arflow {

class ModelTab : public QWidget {
  Q_OBJECT

 public:
  explicit ModelTab(QWidget* parent = nullptr);
  // Stops a computation under way and waits for its thread.
  ~ModelTab() override;

  // Shows `record`, dropping any computation under way; `notes` say what
  // is missing from it.
  void ShowRecord(const ModelRecord& record, const std::vector<std::string>& notes = {});
  // Shows no model, only why.
  void ShowMissing(const QString& why);
  // Works out the order table, the fit at `order` and its checks from
  // `samples` (NT x NV, taken over) on a worker thread, with a progress bar
  // meanwhile, and shows them when done; `input` names the sample file. With
  // `n_freqs` > 0 the same job works out the fit's significance at the tables'
  // `n_freqs` frequencies, kept for the grids, with `withPdc` PDC's too.
  // `source` names the channels.
  void Compute(const std::string& input, Matrix samples, int32_t order, int32_t n_freqs = 0, bool withPdc = false,
               const SampleSource& source = {});

  bool Computing() const;
  const std::optional<ModelRecord>& Record() const { return record_; }
  // Of the last computation, once it is done.
  const std::optional<Significance>& ComputedSignificance() const { return significance_; }
  // The line above the pictures: what is shown, or what is missing.
  QString Status() const;
  QString WhitenessText() const;
  QString StabilityText() const;
  QTableWidget* ExplainedVariance() const { return explained_; }

 signals:
  // After a computed model (or why it could not be) is shown.
  void computed();

 private:
  struct Job;

  void Show(const ModelRecord* record, const QStringList& notes);
  void DropJob();

  std::optional<ModelRecord> record_;
  std::optional<Significance> significance_;
  std::shared_ptr<Job> job_;
  QThread* thread_ = nullptr;
  QTimer* progressTimer_ = nullptr;
  QLabel* status_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QWidget* criteria_ = nullptr;
  QWidget* eigenvalues_ = nullptr;
  QLabel* whiteness_ = nullptr;
  QLabel* stability_ = nullptr;
  QLabel* notes_ = nullptr;
  QTableWidget* explained_ = nullptr;
};

}  // namespace arflow
