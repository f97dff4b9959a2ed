#pragma once
// The file-transfer and terminal models a session object holds; their behaviour comes with their windows.
#include <cstdint>
#include <memory>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include "engine/reactive.h"

namespace models {

class FFI;

// The transfer jobs of a file-transfer session; their behaviour comes with the file-transfer window.
class JobController {
 public:
  void tryUpdateJobProgress(const nlohmann::json& event) { (void)event; }
  // True when the job's side needs a refresh.
  QCoro::Task<bool> jobDone(nlohmann::json event) {
    (void)event;
    co_return false;
  }
  void loadLastJob(const nlohmann::json& event) { (void)event; }
  void updateFolderFiles(const nlohmann::json& event) { (void)event; }
};

class FileModel : public engine::ChangeNotifier {
 public:
  explicit FileModel(std::weak_ptr<FFI> parent) : parent_(std::move(parent)) {}
  JobController jobController;

  void receiveFileDir(const nlohmann::json& event) { (void)event; }
  void receiveEmptyDirs(const nlohmann::json& event) { (void)event; }
  void handleJobError(const nlohmann::json& event) { (void)event; }
  void postOverrideFileConfirm(const nlohmann::json& event) { (void)event; }
  void refreshAll() {}
  void onReady() {}

 private:
  std::weak_ptr<FFI> parent_;
};

class TerminalModel : public engine::ChangeNotifier {
 public:
  virtual ~TerminalModel() = default;
  // The event's "terminal_id" as an integer or a numeric text; 0 otherwise.
  static int64_t getTerminalIdFromEvt(const nlohmann::json& event);
  virtual void handleTerminalResponse(const nlohmann::json& event) { (void)event; }
  // Once only.
  virtual void dispose() { disposed_ = true; }
  virtual QCoro::Task<> openTerminal() { co_return; }
  bool disposed() const { return disposed_; }

 private:
  bool disposed_ = false;
};

}  // namespace models
