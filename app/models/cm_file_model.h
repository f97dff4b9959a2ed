#pragma once
// The connection manager's file log: per incoming connection, the steps a peer took on this computer's files
// (transfers, removals, new folders, renames), the selected client's log as the current one, transfer speeds,
// and unseen entries on the client's badge.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <QObject>
#include <nlohmann/json.hpp>

#include "engine/reactive.h"
#include "models/job_state.h"

namespace engine {
class Engine;
}

namespace models {

struct Client;

// In this order the log page picks its icon and label.
enum class CmFileAction { none, remoteToLocal, localToRemote, remove, createDir, rename };

struct CmFileLog {
  JobState jobState = JobState::none;
  int64_t jobId = 0;
  double speed = 0;  // bytes between the last two speed samples
  int64_t finishedSize = 0;
  int64_t totalSize = 0;
  CmFileAction fileAction = CmFileAction::none;
  std::string path;
  std::string errorText;  // "skipped" or the error of a failed transfer
  int64_t lastTransferred = 0;

  // Translated "Skipped" for a skipped step, else the text of its state.
  std::string display(engine::Engine& window) const;
  bool operator==(const CmFileLog&) const = default;
};

using CmFileLogList = engine::ObservableList<CmFileLog>;

class CmFileModel {
 public:
  explicit CmFileModel(engine::Engine& window);

  // The selected client's log (the same list object, so appends to it show).
  engine::Observable<std::shared_ptr<CmFileLogList>> currentLogs{std::make_shared<CmFileLogList>()};
  std::map<int64_t, std::shared_ptr<CmFileLogList>> logsByConnection;

  // The event cm_file_transfer_log: one of "transfer", "remove", "create_dir", "rename" (in that order).
  void onFileTransferLog(const nlohmann::json& event);
  void updateCurrentClientId(int64_t id);

 private:
  void onFileTransfer(const std::string& text);
  void dealOneJob(const nlohmann::json& job, bool sample);
  void onFileRemove(const std::string& text);
  void onDirCreate(const std::string& text);
  void onRename(const std::string& text);
  void addUnread(int64_t connId);
  std::shared_ptr<Client> findClient(int64_t connId) const;
  // True while the side page shows this connection's tab.
  bool logOpenFor(int64_t connId) const;
  std::shared_ptr<CmFileLogList> logOf(int64_t connId) const;

  engine::Engine& window_;
  QObject timers_;
  std::optional<std::chrono::milliseconds> clockStart_;
  int64_t lastSampleMs_ = 0;
};

}  // namespace models
