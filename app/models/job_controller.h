#pragma once
// JobController: the job list of one file-transfer session. It hands out job ids, applies the core's job
// events, cancels and resumes jobs, keeps the conflict batches of the sends and lets a removal wait for
// the core's next job result.
#include <QObject>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include "engine/reactive.h"
#include "models/completion.h"
#include "models/file_calls.h"
#include "models/file_records.h"
#include "models/job_progress.h"

namespace engine {
class Engine;
}

namespace models {

// The window's job ids: the core's "transfer-job-id", else a counter of the window's own.
class JobID {
 public:
  int64_t next(engine::Engine& window);
  static JobID& of(engine::Engine& window);

 private:
  int64_t local_ = 0;
};

// The one waiter for the next "job_done" or "job_error" of a session.
class JobResultListener {
 public:
  explicit JobResultListener(std::chrono::seconds timeout = std::chrono::seconds(5)) : timeout_(timeout) {}
  // A waiter goes on with an error.
  ~JobResultListener();
  JobResultListener(const JobResultListener&) = delete;
  JobResultListener& operator=(const JobResultListener&) = delete;
  bool isListening() const { return pending_ != nullptr; }
  // Fails at once with "Already start listen" while listening; fails with "Time out" when nothing comes.
  QCoro::Task<nlohmann::json> start();
  void complete(const nlohmann::json& result);

 private:
  std::shared_ptr<Completion<nlohmann::json>> pending_;
  std::unique_ptr<QObject> timer_;  // the running time-out's context; going cancels it
  std::chrono::seconds timeout_;
};

class SessionView;

// The session's view, none once the session is gone.
using SessionViewGetter = std::function<SessionView*()>;

class JobController {
 public:
  JobController(engine::Engine& window, SessionIdGetter getSessionID, SessionViewGetter getView);

  engine::ObservableList<JobProgress> jobTable;
  JobResultListener jobResultListener;

  int getJob(int64_t id) const;
  int64_t addTransferJob(const Entry& entry, bool isRemote);
  // A transfer refused before it reached the core: a failed job with the reason, sent nowhere.
  int64_t addRefusedTransferJob(const Entry& entry, bool isRemote, std::string reason);
  int64_t addDeleteFileJob(const Entry& entry, bool isRemote);
  int64_t addDeleteDirJob(const Entry& entry, bool isRemote, int64_t fileCount);
  QCoro::Task<> cancelJob(int64_t id);
  void resumeJob(int64_t id);
  void updateJobStatus(int64_t id, std::optional<int64_t> fileNum = std::nullopt,
                       std::optional<JobState> state = std::nullopt);
  // Changes the job of that row in place and announces the one row.
  void updateJob(size_t row, const std::function<void(JobProgress&)>& change);

  void registerTransferConflictBatch(const std::vector<int64_t>& ids);
  bool hasTransferConflictJob(int64_t id) const { return transferConflictBatches_.count(id) > 0; }
  std::optional<int64_t> transferConflictBatchId(int64_t id) const;
  void unregisterTransferConflictJob(int64_t id);
  void rememberTransferConflictBatch(int64_t id, std::optional<bool> answer);
  std::optional<bool> transferConflictRememberOverrideConfirm(std::optional<int64_t> batch) const;
  std::optional<int64_t> rememberedBatchId() const { return rememberedBatchId_; }
  QCoro::Task<> cancelTransferConflictBatch(int64_t id);

  void tryUpdateJobProgress(const nlohmann::json& event);
  // True when the panes should refresh.
  QCoro::Task<bool> jobDone(nlohmann::json event);
  // True when the panes should refresh, as after a finished job: false only for an error without a usable id
  // and for a job the user cancelled.
  bool jobError(const nlohmann::json& event);
  void updateFolderFiles(const nlohmann::json& event);
  QCoro::Task<> loadLastJob(nlohmann::json event);

  QUuid sessionId() const { return getSessionID_(); }
  engine::Engine& window() const { return window_; }

 private:
  int64_t addJob(JobProgress job);
  void unregisterIfEnded(const JobProgress& job);
  void followRows(const engine::RowChange& change, bool done);

  engine::Engine& window_;
  SessionIdGetter getSessionID_;
  SessionViewGetter getView_;
  int64_t nextBatchId_ = 1;
  std::map<int64_t, int64_t> transferConflictBatches_;
  std::map<int64_t, size_t> batchSizes_;  // jobs left in each batch
  // Rows by job id (the first row of an id), kept as rows are added at the end and rebuilt at the next look-up
  // after any other move, so an event finds its job without a scan of the table.
  mutable std::unordered_map<int64_t, size_t> rows_;
  mutable bool rowsStale_ = false;
  int64_t changingId_ = 0;
  engine::Subscription rowsWatch_;
  std::optional<int64_t> rememberedBatchId_;
  std::optional<bool> rememberedOverrideConfirm_;
  std::chrono::milliseconds lastTimeShowMsgbox_;
};

}  // namespace models
