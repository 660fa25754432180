#include "app/window_run.h"

#include <QThread>

#include <exception>
#include <new>
#include <stdexcept>
#include <utility>

#include "analysis/exact/model_refusal.h"
#include "toolkit/floating_point_faults.h"

namespace arflow {

WindowRun::WindowRun(AnalysisRequest request, QObject* parent) : QObject(parent), request_(std::move(request)) {}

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
  request_.observer.progress = [this](double fraction) {
    const int thousandths = static_cast<int>(fraction * 1000);
    if (thousandths == last_thousandths_) return;
    last_thousandths_ = thousandths;
    emit progressed(thousandths);
  };
  request_.observer.step = [this](RunStep step) { emit stepBegun(static_cast<int>(step)); };
  // The window keeps the centred samples for the viewer's own computation.
  request_.keep_samples = true;
  try {
    // The files of the set replace the earlier ones together, or none does.
    AnalysisResult result = RunAnalysis(std::move(request_));
    order_ = result.record.order;
    if (result.model && result.model->fit.centred_samples) {
      const std::shared_ptr<const Matrix> centred = std::move(result.model->fit.centred_samples);
      result.model.reset();
      X_ = CopyOf(*centred);
    }
    outcome_ = {RunOutcome::Kind::kFinished, ""};
  } catch (const ModelRefusal& refusal) {
    outcome_ = {RunOutcome::Kind::kRefused, refusal.what()};
  } catch (const std::invalid_argument& refusal) {
    // An order the samples can't support, and the like: what to change.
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
