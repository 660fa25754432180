/*
 * The Model tab shows one ModelRecord as a status line, a criteria chart, an eigenvalue chart, an
 * explained-variance table, residual and stability verdicts, and notes. A record can arrive ready
 * (ShowRecord), be absent with a reason (ShowMissing), or be worked out on a worker thread
 * (Compute). Compute moves the samples into a shared Job and runs ComputeModel on a QThread. Its
 * progress callback writes an atomic that a 100 ms timer reads. When the thread finishes, the
 * result is shown on the GUI thread, but only if that job is still the current one. Dropping a job
 * sets its flag, so its next progress report throws Cancelled and ends the thread; the destructor
 * waits for such threads.
 */
#include "app/viewer/model_tab.h"

#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <exception>
#include <functional>

#include "app/viewer/model_computation.h"
#include "plot/criteria_chart.h"
#include "plot/eigenvalue_chart.h"
#include "plot/model_verdicts.h"
#include "toolkit/floating_point_faults.h"

namespace arflow {

namespace {

// A picture painted by a function, which says in the picture what it can't draw.
class PictureWidget : public QWidget {
 public:
  using Paint = std::function<void(QPainter& painter, const QRect& area)>;

  PictureWidget(Paint paint, QWidget* parent) : QWidget(parent), paint_(std::move(paint)) {
    setMinimumSize(260, 260);
    // The paint event fills its whole rectangle white first, so Qt need not clear the background.
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    // A std::exception from the paint function becomes text in the picture instead of leaving the
    // paint event; other thrown types are not caught here.
    try {
      paint_(painter, rect());
    } catch (const std::exception& e) {
      painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap,
                       QStringLiteral("Can't draw this: ") + QString::fromLocal8Bit(e.what()));
    }
  }

 private:
  Paint paint_;
};

// Greyed text, inset 20 px on every side, for a chart whose record has nothing to draw.
void DrawAbsence(QPainter& painter, const QRect& area, const QString& text) {
  painter.setPen(Qt::darkGray);
  painter.drawText(area.adjusted(20, 20, -20, -20), Qt::AlignCenter | Qt::TextWordWrap, text);
}

// The path is in the local file-name encoding; only the file name is kept, for the status line.
QString FileNameOf(const std::string& path) { return QFileInfo(QFile::decodeName(path.c_str())).fileName(); }

// Thrown through the analysis by the progress of a computation that is no
// longer wanted; not a std::exception, so that no part takes it for a fault.
struct Cancelled {};

}  // namespace

// The job is shared by shared_ptr between the tab, the worker lambda and the finished handler, so
// it outlives job_.reset() while the thread still runs.
struct ModelTab::Job {
  std::string input;
  Matrix samples;
  int32_t order = 0;
  int32_t n_freqs = 0;
  bool with_pdc = false;
  SampleSource source;
  // These two are atomic because both threads touch them while the worker runs. progress is the
  // fraction 0..1 last reported, and the timer shows 100 times it.
  std::atomic<double> progress{0};
  std::atomic<bool> cancelled{false};
  // Written by the worker before its thread finishes, read after.
  ComputedModel result;
  // Empty on success; otherwise the text of the exception that ended the computation.
  std::string failure;
};

ModelTab::ModelTab(QWidget* parent) : QWidget(parent) {
  status_ = new QLabel(this);
  status_->setWordWrap(true);
  progress_ = new QProgressBar(this);
  progress_->setRange(0, 100);
  progress_->setMaximumWidth(260);
  progress_->setVisible(false);
  progressTimer_ = new QTimer(this);
  progressTimer_->setInterval(100);
  // The bar is polled rather than signalled by the worker, and only while a job is current.
  connect(progressTimer_, &QTimer::timeout, this, [this] {
    if (job_) progress_->setValue(static_cast<int>(100 * job_->progress.load()));
  });

  criteria_ = new PictureWidget(
      [this](QPainter& painter, const QRect& area) {
        // Draws the chart when the record has an order table and a reason when it has none; with
        // no record, the picture stays white.
        if (record_ && record_->order_selection) {
          PaintCriteriaChart(painter, area, CriteriaChartOf(record_->order_selection->table, record_->order));
        } else if (record_) {
          DrawAbsence(painter, area,
                      QStringLiteral("No order table: this model was fitted at an order given to it "
                                     "(arflow-cli --order auto works one out)."));
        }
      },
      this);
  eigenvalues_ = new PictureWidget(
      [this](QPainter& painter, const QRect& area) {
        if (record_ && record_->stability) {
          PaintEigenvalueChart(painter, area, *record_->stability);
        } else if (record_) {
          DrawAbsence(painter, area, QStringLiteral("No eigenvalues of the model."));
        }
      },
      this);
  // Starts with two columns and no rows; Show sets one row per series of each record.
  explained_ = new QTableWidget(0, 2, this);
  explained_->setHorizontalHeaderLabels({QStringLiteral("Series"), QStringLiteral("Explained")});
  explained_->verticalHeader()->setVisible(false);
  explained_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  explained_->setToolTip(QStringLiteral("The share of each series' variance that the model explains, "
                                        "1 - noise variance / variance."));
  explained_->setMaximumWidth(180);

  whiteness_ = new QLabel(this);
  stability_ = new QLabel(this);
  notes_ = new QLabel(this);
  for (QLabel* label : {whiteness_, stability_, notes_}) {
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  }

  auto* top = new QHBoxLayout;
  top->addWidget(status_, 1);
  top->addWidget(progress_);
  auto* pictures = new QHBoxLayout;
  pictures->addWidget(criteria_, 3);
  pictures->addWidget(eigenvalues_, 2);
  pictures->addWidget(explained_);
  auto* words = new QFormLayout;
  words->addRow(QStringLiteral("Residuals:"), whiteness_);
  words->addRow(QStringLiteral("Stability:"), stability_);
  words->addRow(QString(), notes_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(pictures, 1);
  layout->addLayout(words);

  // Starts in the no-model state, with this text as its status.
  ShowMissing(QStringLiteral("No model shown yet."));
}

ModelTab::~ModelTab() {
  // Cancels the current job too, so that every running thread is one that stops at its next
  // progress report.
  DropJob();
  // Every thread still running belongs to a dropped job, which stops at its
  // next progress report.
  for (QThread* thread : findChildren<QThread*>()) thread->wait();
}

void ModelTab::DropJob() {
  // The flag is set before the reset, so that the worker, which still holds the job, sees it. Any
  // drop also clears the significance, which is kept only from a computation that finished.
  if (job_) job_->cancelled = true;
  significance_.reset();
  job_.reset();
  progressTimer_->stop();
  progress_->setVisible(false);
}

bool ModelTab::Computing() const { return job_ != nullptr; }

QString ModelTab::Status() const { return status_->text(); }
QString ModelTab::WhitenessText() const { return whiteness_->text(); }
QString ModelTab::StabilityText() const { return stability_->text(); }

void ModelTab::ShowRecord(const ModelRecord& record, const std::vector<std::string>& notes) {
  // A job still running is dropped, so its result is ignored when its thread finishes.
  DropJob();
  QStringList lines;
  for (const std::string& note : notes) lines << QFile::decodeName(note.c_str());
  Show(&record, lines);
}

void ModelTab::ShowMissing(const QString& why) {
  DropJob();
  Show(nullptr, {why});
}

// The record is copied into record_, so the caller's record need not outlive this call.
void ModelTab::Show(const ModelRecord* record, const QStringList& notes) {
  if (record) {
    record_ = *record;
  } else {
    record_.reset();
  }
  explained_->setRowCount(0);
  // Without a record, the notes joined by spaces become the status, the other texts are cleared,
  // and both charts repaint blank.
  if (!record_) {
    status_->setText(notes.join(QLatin1Char(' ')));
    whiteness_->clear();
    stability_->clear();
    notes_->clear();
    criteria_->update();
    eigenvalues_->update();
    return;
  }
  const ModelRecord& r = *record_;
  QString status = QStringLiteral("Model of %1: %2 series, %3 samples, order %4")
                       .arg(FileNameOf(r.input))
                       .arg(r.series)
                       .arg(r.samples)
                       .arg(r.order);
  // The suffix is added only when the fitted order is the one the criterion picks from the table.
  // If AIC picks 5 and the fit is at 7, there is no suffix.
  if (r.order_selection && r.order_selection->table.Chosen(r.order_selection->criterion) == r.order) {
    const std::string_view name = CriterionName(r.order_selection->criterion);
    status += QStringLiteral(", the minimum of ") +
              QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())).toUpper();
  }
  status_->setText(status);
  if (r.whiteness) {
    whiteness_->setText(WhitenessVerdict(*r.whiteness));
    whiteness_->setToolTip(QStringLiteral("Portmanteau test over %1 lags, %2 degrees of freedom, adjusted for "
                                          "the number of residuals (unadjusted: %3).")
                               .arg(r.whiteness->lags)
                               .arg(r.whiteness->df)
                               .arg(PValueText(r.whiteness->p_value)));
  } else {
    whiteness_->setText(QStringLiteral("not tested: too few residuals for the test's lags"));
  }
  stability_->setText(r.stability ? StabilityVerdict(*r.stability) : QStringLiteral("not checked"));

  QStringList lines = notes;
  // A non-empty stopped text means the table was cut short; its reason is added below the given
  // notes.
  if (r.order_selection && !r.order_selection->table.stopped.empty())
    lines << QStringLiteral("The order table ends early: ") + QString::fromStdString(r.order_selection->table.stopped);
  notes_->setText(lines.join(QLatin1Char('\n')));

  explained_->setRowCount(static_cast<int>(r.explained_variance.size()));
  for (int row = 0; row < explained_->rowCount(); ++row) {
    const auto cell = [](const QString& text) {
      auto* item = new QTableWidgetItem(text);
      item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
      item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      return item;
    };
    // The channel's name where the record has the names, as the grids show it.
    const bool named = r.source.channels.size() == r.explained_variance.size();
    explained_->setItem(row, 0, cell(named ? QString::fromStdString(r.source.channels[static_cast<std::size_t>(row)])
                                           : QString::number(row + 1)));
    // The share is shown as a percentage with one decimal: 0.8734 shows as "87.3 %".
    explained_->setItem(
        row, 1, cell(QString::number(100 * r.explained_variance[static_cast<std::size_t>(row)], 'f', 1) + " %"));
  }
  criteria_->update();
  eigenvalues_->update();
}

void ModelTab::Compute(const std::string& input, Matrix samples, int32_t order, int32_t n_freqs, bool withPdc,
                       const SampleSource& source) {
  DropJob();
  // The job is captured by value in both lambdas below, so it stays alive for the thread and the
  // handler after job_ moves on.
  auto job = std::make_shared<Job>();
  job->input = input;
  job->samples = std::move(samples);
  job->order = order;
  job->n_freqs = n_freqs;
  job->with_pdc = withPdc;
  job->source = source;
  job_ = job;

  QThread* thread = QThread::create([job] {
    // The thread's own floating-point state: precision and masks as the
    // program sets them, its own fault flags.
    SetFloatingPointEnvironment();
    try {
      job->result = ComputeModel(
          job->input, std::move(job->samples), job->order, job->n_freqs, job->with_pdc,
          [&job](double fraction) {
            if (job->cancelled) throw Cancelled{};
            job->progress = fraction;
          },
          job->source);
    } catch (const Cancelled&) {
    } catch (const std::exception& e) {
      // On failure the result stays default and the handler shows this text instead.
      job->failure = e.what();
    } catch (...) {
      job->failure = "an unknown fault";
    }
  });
  // Parented to the tab so that the destructor's findChildren finds it and waits for it before the
  // QThread is destroyed.
  thread->setParent(this);
  connect(
      thread, &QThread::finished, this,
      [this, job] {
        // A stale job, dropped by a later Compute, ShowRecord or ShowMissing, is ignored.
        if (job != job_) return;
        try {
          job_.reset();
          progressTimer_->stop();
          progress_->setVisible(false);
          if (job->failure.empty()) {
            QStringList notes;
            for (const std::string& note : job->result.notes) notes << QFile::decodeName(note.c_str());
            significance_ = std::move(job->result.significance);
            Show(&job->result.record, notes);
          } else {
            Show(nullptr, {QStringLiteral("The model could not be worked out: ") +
                           QFile::decodeName(job->failure.c_str())});
          }
        } catch (const std::exception& e) {
          status_->setText(QStringLiteral("The model can't be shown: ") + QString::fromLocal8Bit(e.what()));
        }
        // Emitted for the current job even when it failed or could not be shown, but never for a
        // stale one.
        emit computed();
      },
      Qt::QueuedConnection);
  // The thread object deletes itself once finished, through the event loop.
  connect(thread, &QThread::finished, thread, &QObject::deleteLater);

  // Show, unlike ShowMissing, does not drop the job, so job_ stays current while the status says
  // what is being worked out.
  Show(nullptr, {QStringLiteral("Working out the order table and the checks of the model of order %1 from %2…")
                     .arg(order)
                     .arg(FileNameOf(input))});
  // The bar restarts at zero and the timer starts before the thread does, so the first ticks
  // already show this job.
  progress_->setValue(0);
  progress_->setVisible(true);
  progressTimer_->start();
  thread->start();
}

}  // namespace arflow
