// The FileModel's behaviour: routing the session's file events, starting and closing both panes, and
// answering the overwrite questions.
#include <QDebug>

#include "common/common.h"
#include "engine/lifetime_guard.h"
#include "models/file_model.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "models/session_view.h"

namespace models {

namespace {

void log(const std::string& text) { qInfo().noquote() << QString::fromStdString(text); }

}  // namespace

FileModel::FileModel(engine::Engine& window, std::weak_ptr<FFI> parent)
    : window_(window), parent_(parent) {
  // Both callbacks lock a weak pointer on each call, so they do not keep the session alive. With
  // the session gone this one throws, while getView_ returns null and leaves the choice to its
  // caller.
  getSessionID_ = [parent]() -> QUuid {
    std::shared_ptr<FFI> session = parent.lock();
    if (!session) throw std::runtime_error("the session is gone");
    return session->sessionId;
  };
  getView_ = [parent]() -> SessionView* {
    std::shared_ptr<FFI> session = parent.lock();
    return session ? &session->view() : nullptr;
  };
  fileFetcher = std::make_unique<FileFetcher>(window, getSessionID_);
  jobController = std::make_unique<JobController>(window, getSessionID_, getView_);
  // Each pane reaches the other through a callback that reads the member when it runs.
  // remoteController is still null here, so the callback must not be called before this
  // constructor has finished.
  localController = std::make_unique<FileController>(window, true, *fileFetcher, getSessionID_, *jobController, parent,
                                                     [this] { return remoteController->directoryData(); });
  remoteController = std::make_unique<FileController>(window, false, *fileFetcher, getSessionID_, *jobController,
                                                      parent, [this] { return localController->directoryData(); });
}

FileModel::~FileModel() = default;

void FileModel::receiveFileDir(const nlohmann::json& event) {
  const std::optional<std::string> isLocal = eventField(event, "is_local");
  // Only an explicit "false" counts as remote; an event without the field goes to the fetcher
  // alone. The remote pane gets its directory and home before the waiting task completes.
  if (isLocal == "false") remoteController->initDirAndHome(event);
  fileFetcher->tryCompleteTask(eventField(event, "value"), isLocal);
}

void FileModel::receiveEmptyDirs(const nlohmann::json& event) {
  fileFetcher->tryCompleteEmptyDirsTask(eventField(event, "value"), eventField(event, "is_local"));
}

void FileModel::receiveFileDirError(const nlohmann::json& event) {
  fileFetcher->tryFailTask(eventField(event, "path"), eventField(event, "err").value_or("Unknown error"));
}

bool FileModel::handleJobError(const nlohmann::json& event) {
  // An event without a numeric id skips the recursive task but still reaches the job controller,
  // whose result is returned.
  if (std::optional<int64_t> id = eventInteger(event, "id")) {
    fileFetcher->tryCompleteRecursiveTaskWithError(*id, eventField(event, "err").value_or("Unknown error"));
  }
  return jobController->jobError(event);
}

void FileModel::postOverrideFileConfirm(const nlohmann::json& event) {
  const std::optional<int64_t> id = eventInteger(event, "id");
  // A question for a job that no longer waits on a conflict is dropped before it enters the queue.
  if (!id || !jobController->hasTransferConflictJob(*id)) {
    log("Ignore stale override confirm event: " + event.dump());
    return;
  }
  // The queued event holds a raw pointer to this model, so alive_ travels with it.
  evtLoop.events.push_back({.type = FileDialogType::overwrite, .data = event, .fileModel = this, .fileModelAlive = alive_});
}

void FileModel::refreshAll() {
  localController->refreshCoalesced();
  remoteController->refreshCoalesced();
}

void FileModel::onReady() { engine::spawn(ready()); }

QCoro::Task<> FileModel::ready() {
  auto alive = guardSession(parent_);
  // The steps run one after another, so an exception from one keeps the later ones from starting.
  co_await alive(evtLoop.onReady());
  co_await alive(localController->onReady());
  co_await alive(remoteController->onReady());
}

QCoro::Task<> FileModel::close() {
  auto alive = guardSession(parent_);
  co_await alive(evtLoop.close());
  if (SessionView* view = getView_()) view->closeAllDialogs();
  co_await alive(localController->close());
  co_await alive(remoteController->close());
}

QCoro::Task<> FileModel::overrideFileConfirm(nlohmann::json event, std::optional<bool> overrideConfirm, bool skip) {
  auto alive = guardSession(parent_);
  // A missing id becomes 0, which is treated as an inactive job.
  const int64_t id = eventInteger(event, "id").value_or(0);
  if (id == 0 || !jobController->hasTransferConflictJob(id)) {
    log("Ignore override confirm for inactive job: " + event.dump());
    co_return;
  }
  // The answer has three states: true overwrites, false cancels the batch and empty skips the
  // file. With skip set and no given answer it stays empty and no dialog opens.
  std::optional<bool> answer = overrideConfirm;
  if (!answer && !skip) {
    QCoro::Task<std::optional<bool>> asking = showFileConfirmDialog(
        common::translate(window_, "Overwrite"), eventField(event, "read_path").value_or(""),
        eventField(event, "is_identical") == "true");
    answer = co_await alive(std::move(asking));
  }
  // Checked again because the job may have ended while the dialog was open.
  if (!jobController->hasTransferConflictJob(id)) {
    log("Ignore override confirm result for inactive job: " + event.dump());
    co_return;
  }
  // An empty optional does not equal false, so a skip takes the else branch.
  if (answer == false) {
    QCoro::Task<> cancelling = jobController->cancelTransferConflictBatch(id);
    co_await alive(std::move(cancelling));
  } else {
    if (overwriteForAll) {
      // For a choice that covers all files, the batch and the event loop both keep it: true gives
      // skip = false, an empty answer gives skip = true.
      jobController->rememberTransferConflictBatch(id, answer);
      evtLoop.skip = !answer.has_value();
    }
    const std::optional<int64_t> fileNum = eventInteger(event, "file_num");
    if (!fileNum) throw std::invalid_argument("\"file_num\" is not a number");
    // A skip is sent as false, since answer == true holds only for a real yes.
    QCoro::Task<> answering = platformFFI(window_).ffiBind().sessionSetConfirmOverrideFile(
        getSessionID_(), i32Arg(id, "actId"), i32Arg(*fileNum, "fileNum"), answer == true, overwriteForAll,
        eventField(event, "is_upload") == "true");
    co_await alive(std::move(answering));
  }
  // Also runs after a cancel, so the loop then holds false.
  if (overwriteForAll) evtLoop.overrideConfirm = answer;
}

QCoro::Task<std::optional<bool>> FileModel::showFileConfirmDialog(std::string title, std::string content,
                                                                  bool showIdentical) {
  // Cleared first so that "for all" from an earlier question does not carry over, even when no
  // dialog can be shown.
  overwriteForAll = false;
  SessionView* view = getView_();
  // Without a view the answer is empty, which overrideFileConfirm handles as a skip.
  if (!view) co_return std::nullopt;
  auto alive = guardSession(parent_);
  // Shared with the dialog, and read only after the answer has come.
  auto forAll = std::make_shared<bool>(false);
  QCoro::Task<std::optional<bool>> asking =
      view->askWhetherToOverwrite(std::move(title), std::move(content), showIdentical, forAll);
  std::optional<bool> answer = co_await alive(std::move(asking));
  overwriteForAll = *forAll;
  co_return answer;
}

}  // namespace models
