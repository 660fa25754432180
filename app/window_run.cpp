#include "app/window_run.h"

#include <QThread>

#include <exception>
#include <new>
#include <utility>

#include "analysis/exact/analysis_run.h"
#include "analysis/exact/model_refusal.h"
#include "toolkit/floating_point_faults.h"
#include "toolkit/result_batch.h"

namespace arflow {

WindowRun::WindowRun(std::string SaveFN, Matrix X, int32_t P, int32_t NFreqs, QObject* parent)
    : QObject(parent), SaveFN_(std::move(SaveFN)), X_(std::move(X)), P_(P), NFreqs_(NFreqs) {}

WindowRun::~WindowRun() {
  if (thread_ != nullptr) thread_->wait();
}

void WindowRun::Start() {
  // A thread of its own for each run: it starts with the credentials and the
  // limits that the window's thread has at that moment.
  thread_ = QThread::create([this] { Work(); });
  thread_->setParent(this);
  connect(thread_, &QThread::finished, this, &WindowRun::ended);
  thread_->start();
}

void WindowRun::Work() noexcept {
  SetFloatingPointEnvironment();
  RunObserver observer;
  observer.progress = [this](double fraction) {
    const int thousandths = static_cast<int>(fraction * 1000);
    if (thousandths == last_thousandths_) return;
    last_thousandths_ = thousandths;
    emit progressed(thousandths);
  };
  observer.step = [this](RunStep step) { emit stepBegun(static_cast<int>(step)); };
  try {
    // The three files replace the earlier ones together, or none does.
    WriteAllOrNothing([&] { iCoh_Do1(SaveFN_, X_, P_, NFreqs_, observer); });
    outcome_ = {RunOutcome::Kind::kFinished, ""};
  } catch (const ModelRefusal& refusal) {
    outcome_ = {RunOutcome::Kind::kRefused, refusal.what()};
  } catch (const std::bad_alloc&) {
    outcome_ = {RunOutcome::Kind::kFault, "Out of memory"};
  } catch (const std::exception& fault) {
    outcome_ = {RunOutcome::Kind::kFault, fault.what()};
  } catch (...) {
    outcome_ = {RunOutcome::Kind::kFault, "Unknown fault"};
  }
}

}  // namespace arflow
