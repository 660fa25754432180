#pragma once

// One analysis run of the window, on a worker thread of its own: the window's
// event loop keeps running (it repaints, and shows the progress), and the end
// of the run comes back to the window's thread as a queued signal. No fault
// leaves the worker: each becomes the outcome the window shows.

#include <QObject>

#include <cstdint>
#include <string>

#include "analysis/pipeline/analysis_pipeline.h"
#include "toolkit/containers.h"

class QThread;

namespace arflow {

struct RunOutcome {
  enum class Kind {
    kFinished,  // the files are written
    kRefused,   // the model can't be estimated from these samples: a plain message
    kFault,     // a fault for the standard error box: a file, memory, arithmetic
  };
  Kind kind = Kind::kFinished;
  std::string message;
};

class WindowRun : public QObject {
  Q_OBJECT

 public:
  // Takes the request, its samples among them; its observer is the run's
  // own. The samples come back, centred, with Samples() once it ended.
  explicit WindowRun(AnalysisRequest request, QObject* parent = nullptr);
  // Waits for the worker, when it still runs.
  ~WindowRun() override;

  // Starts RunAnalysis on the worker thread.
  void Start();

  // Valid once ended() has been received.
  const RunOutcome& Outcome() const { return outcome_; }
  Matrix& Samples() { return X_; }
  // The order fitted: the one asked for, or the one the criterion chose.
  int32_t Order() const { return order_; }

 signals:
  // From the worker, received queued on the thread of this object: the share
  // of the run done in thousandths, whenever it changes; the step begun (a
  // RunStep); and the end of the run.
  void progressed(int thousandths);
  void stepBegun(int step);
  void ended();

 private:
  void Work() noexcept;

  AnalysisRequest request_;
  Matrix X_;
  int32_t order_ = 0;
  RunOutcome outcome_;
  int last_thousandths_ = -1;
  QThread* thread_ = nullptr;
};

}  // namespace arflow
