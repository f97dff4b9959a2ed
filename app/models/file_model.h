#pragma once
// The file-transfer and terminal models a session object holds.
#include <QUuid>
#include <cstdint>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include "engine/reactive.h"
#include "models/file_controller.h"
#include "models/file_dialog_event_loop.h"
#include "models/file_fetcher.h"
#include "models/job_controller.h"

namespace models {

class FFI;

// The file-transfer part of a session: the directory fetcher, the job list, both panes and the queue of
// overwrite questions. Every session object makes one; only file-transfer sessions use it.
class FileModel : public engine::ChangeNotifier {
 public:
  FileModel(engine::Engine& window, std::weak_ptr<FFI> parent);
  ~FileModel() override;

  std::unique_ptr<FileFetcher> fileFetcher;
  std::unique_ptr<JobController> jobController;
  std::unique_ptr<FileController> localController;
  std::unique_ptr<FileController> remoteController;
  FileDialogEventLoop evtLoop;
  bool overwriteForAll = false;

  void receiveFileDir(const nlohmann::json& event);
  void receiveEmptyDirs(const nlohmann::json& event);
  // "file_dir_error": the peer could not list a folder ("path", "err").
  void receiveFileDirError(const nlohmann::json& event);
  // True when the panes should refresh (the job controller's answer).
  bool handleJobError(const nlohmann::json& event);
  void postOverrideFileConfirm(const nlohmann::json& event);
  // Both panes list their folders again; asks in quick succession (one per finished job) are coalesced.
  void refreshAll();
  // Started without waiting on each establishment of the session.
  void onReady();
  QCoro::Task<> ready();
  QCoro::Task<> close();
  QUuid sessionId() const { return getSessionID_(); }

  QCoro::Task<> overrideFileConfirm(nlohmann::json event, std::optional<bool> overrideConfirm, bool skip);
  QCoro::Task<std::optional<bool>> showFileConfirmDialog(std::string title, std::string content, bool showIdentical);

 private:
  engine::Engine& window_;
  std::weak_ptr<FFI> parent_;
  SessionIdGetter getSessionID_;
  SessionViewGetter getView_;
  std::shared_ptr<const int> alive_ = std::make_shared<const int>(0);
};

}  // namespace models
