#pragma once
// The queue of overwrite questions: a 100 ms timer takes the questions one at a time, so that one dialog is
// open at once and the questions of one send are asked in order; an answer given for all conflicts is carried
// to the further questions of the same conflict batch.
#include <chrono>
#include <deque>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include "engine/ui_tasks.h"

namespace models {

class FileModel;

enum class FileDialogType { overwrite };

struct FileDialogEvent {
  FileDialogType type = FileDialogType::overwrite;
  nlohmann::json data;
  FileModel* fileModel = nullptr;
  std::weak_ptr<const int> fileModelAlive;  // the question is dropped when the model is gone
  std::optional<bool> overrideConfirm;
  bool skip = false;

  FileModel* model() const { return fileModelAlive.expired() ? nullptr : fileModel; }
  QCoro::Task<> consume();
};

class FileDialogEventLoop {
 public:
  static constexpr std::chrono::milliseconds kPeriod{100};

  std::deque<FileDialogEvent> events;
  std::optional<int64_t> currentBatchId;
  std::optional<bool> overrideConfirm;
  bool skip = false;

  QCoro::Task<> onReady();
  QCoro::Task<> close();
  QCoro::Task<> onPreConsume(FileDialogEvent& event);
  QCoro::Task<> onEventsClear();

 private:
  void startTimer();
  QCoro::Task<> handleTimer();

  std::unique_ptr<engine::PeriodicTimer> timer_;
  std::unique_ptr<QObject> context_ = std::make_unique<QObject>();
  std::shared_ptr<const int> alive_ = std::make_shared<const int>(0);
};

}  // namespace models
