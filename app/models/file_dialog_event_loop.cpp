/*
 * Drains the queue of overwrite questions one at a time and carries kept answers between them. A
 * tick that finds a question stops the timer and starts handleTimer, which prepares and awaits
 * each question in turn. Once the queue is empty, the kept answer is cleared and the timer starts
 * again. The timer rests during a drain, so its ticks cannot start a second one.
 */
#include "models/file_dialog_event_loop.h"

#include <QDebug>

#include "engine/lifetime_guard.h"
#include "models/file_calls.h"
#include "models/file_model.h"

namespace models {

namespace {

std::string answerText(std::optional<bool> answer) { return answer ? (*answer ? "true" : "false") : "null"; }

}  // namespace

QCoro::Task<> FileDialogEvent::consume() {
  FileModel* owner = model();
  if (!owner || type != FileDialogType::overwrite) co_return;
  co_await owner->overrideFileConfirm(data, overrideConfirm, skip);
}

QCoro::Task<> FileDialogEventLoop::onReady() {
  startTimer();
  co_return;
}

QCoro::Task<> FileDialogEventLoop::close() {
  if (timer_) timer_->cancel();
  timer_.reset();
  co_return;
}

void FileDialogEventLoop::startTimer() {
  timer_ = std::make_unique<engine::PeriodicTimer>(context_.get(), kPeriod, [this] {
    if (events.empty()) return;
    timer_->cancel();
    engine::spawn(handleTimer());
  });
}

QCoro::Task<> FileDialogEventLoop::handleTimer() {
  auto alive = engine::guard(alive_);
  while (!events.empty()) {
    // Moved into this coroutine's frame before the pop, so the reference handed to onPreConsume
    // holds while further questions are queued.
    FileDialogEvent event = std::move(events.front());
    events.pop_front();
    // A failing question is logged and the next still gets its turn; an exception let through
    // would skip the timer restart below.
    try {
      co_await alive(onPreConsume(event));
      co_await alive(event.consume());
    } catch (const std::exception& error) {
      qWarning().noquote() << QString::fromStdString("Failed to handle the overwrite question " + event.data.dump() +
                                                     ": " + error.what());
    }
  }
  co_await alive(onEventsClear());
  startTimer();
}

QCoro::Task<> FileDialogEventLoop::onPreConsume(FileDialogEvent& event) {
  FileModel* model = event.model();
  const std::optional<int64_t> jobId = eventInteger(event.data, "id");
  std::optional<int64_t> batch;
  if (model && jobId) batch = model->jobController->transferConflictBatchId(*jobId);
  // A missing batch is ruled out first, since it would otherwise equal a missing remembered id.
  const bool remembered = model && batch && batch == model->jobController->rememberedBatchId();
  // With batch 7 current, another question of 7 keeps the answer, while one of 8 clears it unless
  // 8 is remembered. Two questions without a batch compare equal too.
  if (currentBatchId == batch || remembered) {
    currentBatchId = batch;
  } else {
    currentBatchId = batch;
    overrideConfirm.reset();
    skip = false;
  }
  if (remembered) {
    overrideConfirm = model->jobController->transferConflictRememberOverrideConfirm(batch);
    // A remembered batch with no stored override value means its files are skipped.
    skip = !overrideConfirm.has_value();
  }
  event.overrideConfirm = overrideConfirm;
  event.skip = skip;
  qInfo().noquote() << QString::fromStdString(
      "FileDialogEventLoop: consuming<jobId: " + eventField(event.data, "id").value_or("") +
      " batchId: " + (batch ? std::to_string(*batch) : "null") + " overrideConfirm: " + answerText(overrideConfirm) +
      ", skip: " + (skip ? "true" : "false") + ">");
  co_return;
}

QCoro::Task<> FileDialogEventLoop::onEventsClear() {
  currentBatchId.reset();
  overrideConfirm.reset();
  skip = false;
  co_return;
}

}  // namespace models
