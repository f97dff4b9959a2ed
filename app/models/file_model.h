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

}  // namespace models
