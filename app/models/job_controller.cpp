/*
 * Turns core events and user actions into changes of the job table. An event's id is looked up
 * with getJob, a copy of the row is edited and put back with replace, and the table's own notices
 * reach followRows, which keeps the id index in step. Conflict batches live in separate maps: a
 * job leaves its batch when it ends or is cancelled, and the remembered answer goes with the last
 * job of its batch. A removal that needs the core's answer has to call start() on the listener
 * before the event arrives, since jobDone and jobError hand a result only to a waiter already
 * there.
 */
#include "models/job_controller.h"

#include <QDebug>
#include <cmath>
#include <set>

#include "engine/engine.h"
#include "engine/manual_clock.h"
#include "engine/ui_tasks.h"
#include "models/platform_model.h"
#include "models/session_view.h"

namespace models {

namespace {

using namespace std::chrono_literals;
// Least time between two one-way hints; jobError compares with a strict greater-than, so a gap of
// exactly 3000 ms still shows nothing.
constexpr auto kOneWayHintGap = 3000ms;

void log(const std::string& text) { qInfo().noquote() << QString::fromStdString(text); }

// The key's value parsed; a missing key or a text that is not a number throws.
int64_t requiredInteger(const nlohmann::json& event, const char* key) {
  std::optional<int64_t> value = eventInteger(event, key);
  if (!value) throw std::invalid_argument(std::string("no integer \"") + key + "\"");
  return *value;
}

// A missing key and an unparsable text end in the same exception, which tryUpdateJobProgress
// catches to drop the event.
double requiredNumber(const nlohmann::json& event, const char* key) {
  std::optional<std::string> text = eventField(event, key);
  std::optional<double> value = text ? parseNumber(*text) : std::nullopt;
  if (!value) throw std::invalid_argument(std::string("no number \"") + key + "\"");
  return *value;
}

// Paused, waiting and running jobs do not count, so they keep their place in a conflict batch.
bool ended(const JobProgress& job) { return job.state == JobState::done || job.state == JobState::error; }

}  // namespace

JobID& JobID::of(engine::Engine& window) { return window.global<JobID>(); }

// Both a throwing call and a reply that is not an integer lead to the fallback, so a caller always
// gets an id. The window's own count starts at 1, as local_ is raised before it is returned.
int64_t JobID::next(engine::Engine& window) {
  std::string failure;
  try {
    const std::string text = platformFFI(window).ffiBind().mainGetCommonSync("transfer-job-id");
    if (std::optional<int64_t> id = parseInteger(text)) return *id;
    failure = "not a number: " + text;
  } catch (const std::exception& error) {
    failure = error.what();
  }
  qWarning().noquote() << QString::fromStdString("Failed to get transfer job id: " + failure);
  return ++local_;
}

// Being a coroutine, it delivers the "Already start listen" error through the returned task, so a
// caller sees it on awaiting.
QCoro::Task<nlohmann::json> JobResultListener::start() {
  if (pending_) {
    throw std::runtime_error("Already start listen");
  }
  pending_ = std::make_shared<Completion<nlohmann::json>>();
  timer_ = std::make_unique<QObject>();
  // The time-out holds its waiter weakly and compares it with pending_, so it can fail only the
  // wait it was started for, not a later one.
  std::weak_ptr<Completion<nlohmann::json>> weak = pending_;
  engine::singleShot(timer_.get(), timeout_, [this, weak] {
    std::shared_ptr<Completion<nlohmann::json>> mine = weak.lock();
    if (!mine || mine != pending_) return;
    // The listener is cleared before the waiter is failed, so code that resumes inside fail()
    // finds it free and may call start() again.
    pending_.reset();
    timer_.reset();
    mine->fail("Time out");
  });
  // The task is kept in a local and no member is read after the wait, because by then pending_ has
  // been reset or the listener itself may be gone.
  QCoro::Task<nlohmann::json> waiting = pending_->wait();
  co_return co_await std::move(waiting);
}

JobResultListener::~JobResultListener() {
  if (pending_) pending_->fail("the job controller is gone");
}

// A result that comes while nobody listens is dropped, not kept for the next start().
void JobResultListener::complete(const nlohmann::json& result) {
  if (!pending_) return;
  // The waiter is moved out and its time-out ended before it is completed, so a start() made on
  // resuming is not wiped by this call.
  std::shared_ptr<Completion<nlohmann::json>> mine = std::move(pending_);
  pending_.reset();
  timer_.reset();
  mine->complete(result);
}

// The hint's clock starts at construction, so no one-way hint appears in the first three seconds.
// The row watch captures this and uses the index fields, which are declared before it and so are
// built earlier and destroyed later.
JobController::JobController(engine::Engine& window, SessionIdGetter getSessionID, SessionViewGetter getView)
    : window_(window),
      getSessionID_(std::move(getSessionID)),
      getView_(std::move(getView)),
      lastTimeShowMsgbox_(engine::clockNow()),
      rowsWatch_(jobTable.listenRows([this](const engine::RowChange& change, bool done) { followRows(change, done); })) {}

// Called before a change with done false and after it with done true. The index stays valid
// through a replaced row with the same id and through rows appended at the end; other changes only
// mark it stale.
void JobController::followRows(const engine::RowChange& change, bool done) {
  using Kind = engine::RowChange::Kind;
  if (change.kind == Kind::changed) {
    // The old id can be read only now; after the change the row already holds the new job.
    if (!done) changingId_ = jobTable.row(change.first).id;
    if (done && jobTable.row(change.first).id != changingId_) rowsStale_ = true;
    return;
  }
  if (!done) return;
  // An append to a stale index is skipped, as the next look-up rebuilds it in full. Example: 2
  // rows inserted at 3 in a table that now has 5 give 3 + 2 == 5, an append.
  if (change.kind == Kind::inserted && change.first + change.count == jobTable.rowCount() && !rowsStale_) {
    for (size_t row = change.first; row < jobTable.rowCount(); ++row) rows_.emplace(jobTable.row(row).id, row);
    return;
  }
  rowsStale_ = true;
}

// Returns -1 for an unknown id. The row is good only until the table next moves, so look it up
// again after a wait.
int JobController::getJob(int64_t id) const {
  if (rowsStale_) {
    rows_.clear();
    // emplace leaves an existing key alone, so with duplicate ids the first row wins, here and in
    // followRows.
    for (size_t row = 0; row < jobTable.rowCount(); ++row) rows_.emplace(jobTable.row(row).id, row);
    rowsStale_ = false;
  }
  auto it = rows_.find(id);
  return it == rows_.end() ? -1 : static_cast<int>(it->second);
}

// The change runs on a copy, so watchers get one notice for the finished row however many fields
// it sets. The row must exist; callers check getJob first.
void JobController::updateJob(size_t row, const std::function<void(JobProgress&)>& change) {
  JobProgress job = jobTable.row(row);
  change(job);
  jobTable.replace(row, std::move(job));
}

int64_t JobController::addJob(JobProgress job) {
  job.id = JobID::of(window_).next(window_);
  // Saved before the job is moved into the table.
  const int64_t id = job.id;
  jobTable.add(std::move(job));
  return id;
}

int64_t JobController::addTransferJob(const Entry& entry, bool isRemote) {
  return addJob({.type = JobType::transfer, .state = JobState::inProgress, .totalSize = entry.size,
                 .isRemote = isRemote, .jobName = entry.path});
}

// The row starts in the error state, yet it draws an id like other jobs so that look-ups work for
// it.
int64_t JobController::addRefusedTransferJob(const Entry& entry, bool isRemote, std::string reason) {
  return addJob({.type = JobType::transfer, .state = JobState::error, .totalSize = entry.size, .isRemote = isRemote,
                 .jobName = entry.path, .err = std::move(reason)});
}

int64_t JobController::addDeleteFileJob(const Entry& entry, bool isRemote) {
  return addJob({.type = JobType::deleteFile, .state = JobState::none, .totalSize = entry.size, .isRemote = isRemote,
                 .jobName = entry.path});
}

int64_t JobController::addDeleteDirJob(const Entry& entry, bool isRemote, int64_t fileCount) {
  return addJob({.type = JobType::deleteDir, .state = JobState::none, .totalSize = entry.size, .fileCount = fileCount,
                 .isRemote = isRemote, .jobName = entry.path});
}

// The job leaves its batch before the core is asked, so that holds even if the call fails. The row
// itself is not changed here.
QCoro::Task<> JobController::cancelJob(int64_t id) {
  unregisterTransferConflictJob(id);
  co_await platformFFI(window_).ffiBind().sessionCancelJob(getSessionID_(), i32Arg(id, "actId"));
}

void JobController::resumeJob(int64_t id) {
  const int row = getJob(id);
  if (row < 0) {
    log("jobId " + std::to_string(id) + " is not exists");
    return;
  }
  const JobProgress& job = jobTable.row(static_cast<size_t>(row));
  // The id and side are read from the table's own row, so the request is built before updateJob
  // replaces that row.
  sendWithoutWaiting(platformFFI(window_).ffiBind().sessionResumeJob(getSessionID_(), i32Arg(job.id, "actId"),
                                                                     job.isRemote),
                     "resume job " + std::to_string(id));
  updateJob(static_cast<size_t>(row), [](JobProgress& j) { j.state = JobState::inProgress; });
}

// The row's err becomes "cancel" whatever the state. Only with JobState::done does jobError then
// ignore later errors of this job; with the default error state a later error overwrites the row.
void JobController::updateJobStatus(int64_t id, std::optional<int64_t> fileNum, std::optional<JobState> state) {
  const int row = getJob(id);
  if (row < 0) return;
  updateJob(static_cast<size_t>(row), [&](JobProgress& job) {
    job.hasReport = true;
    if (fileNum) job.fileNum = *fileNum;
    job.err = "cancel";
    job.state = state.value_or(JobState::error);
  });
}

// Puts the ids into one new batch, moving those that were in another. Example: with 5 and 6 in
// batch 1, registering 6 and 7 makes batch 2 with size 2 and leaves batch 1 with size 1.
void JobController::registerTransferConflictBatch(const std::vector<int64_t>& ids) {
  if (ids.empty()) return;
  const int64_t batch = nextBatchId_++;
  for (int64_t id : ids) {
    auto [it, added] = transferConflictBatches_.try_emplace(id, batch);
    // An id listed twice is counted once; otherwise the size would never fall to zero.
    if (!added && it->second == batch) continue;
    if (!added) {
      if (--batchSizes_[it->second] == 0) batchSizes_.erase(it->second);
      it->second = batch;
    }
    ++batchSizes_[batch];
  }
}

std::optional<int64_t> JobController::transferConflictBatchId(int64_t id) const {
  auto it = transferConflictBatches_.find(id);
  return it == transferConflictBatches_.end() ? std::nullopt : std::optional<int64_t>(it->second);
}

// An id without a batch is ignored, so it may be called repeatedly for the same job.
void JobController::unregisterTransferConflictJob(int64_t id) {
  auto it = transferConflictBatches_.find(id);
  if (it == transferConflictBatches_.end()) return;
  const int64_t batch = it->second;
  transferConflictBatches_.erase(it);
  if (--batchSizes_[batch] > 0) return;
  batchSizes_.erase(batch);
  // The answer belongs to the batch, so it is dropped once no job is left to use it.
  if (rememberedBatchId_ == batch) {
    rememberedBatchId_.reset();
    rememberedOverrideConfirm_.reset();
  }
}

// Only one batch is remembered at a time. For an id without a batch the stored answer cannot be
// reached, since the look-up needs a matching batch.
void JobController::rememberTransferConflictBatch(int64_t id, std::optional<bool> answer) {
  rememberedBatchId_ = transferConflictBatchId(id);
  rememberedOverrideConfirm_ = answer;
}

std::optional<bool> JobController::transferConflictRememberOverrideConfirm(std::optional<int64_t> batch) const {
  if (!batch || batch != rememberedBatchId_) return std::nullopt;
  return rememberedOverrideConfirm_;
}

QCoro::Task<> JobController::cancelTransferConflictBatch(int64_t id) {
  // The ids are collected first because unregistering erases from the map this loop walks. A job
  // without a batch is cancelled alone.
  std::vector<int64_t> ids;
  if (std::optional<int64_t> batch = transferConflictBatchId(id)) {
    for (const auto& [job, b] : transferConflictBatches_) {
      if (b == *batch) ids.push_back(job);
    }
  } else {
    ids.push_back(id);
  }
  for (int64_t job : ids) unregisterTransferConflictJob(job);
  const std::set<int64_t> cancelled(ids.begin(), ids.end());
  // Rows are marked before the first wait, so an error the core sends for them meanwhile is
  // ignored by jobError. Failed rows are marked too; only finished ones keep their result.
  for (size_t row = 0; row < jobTable.rowCount(); ++row) {
    const JobProgress& job = jobTable.row(row);
    if (!cancelled.count(job.id) || job.state == JobState::done) continue;
    updateJob(row, [](JobProgress& j) {
      j.state = JobState::done;
      j.err = "cancel";
      j.hasReport = true;
    });
  }
  auto alive = engine::guard(window_);
  for (int64_t job : ids) {
    // Caught per job, so one failed call does not keep the rest from being cancelled.
    try {
      QCoro::Task<> cancelling = platformFFI(window_).ffiBind().sessionCancelJob(getSessionID_(), i32Arg(job, "actId"));
      co_await alive(std::move(cancelling));
    } catch (const std::exception& error) {
      qWarning().noquote() << QString::fromStdString("Failed to cancel transfer job " + std::to_string(job) +
                                                     " in conflict batch: " + error.what());
    }
  }
}

void JobController::unregisterIfEnded(const JobProgress& job) {
  if (ended(job)) unregisterTransferConflictJob(job.id);
}

void JobController::tryUpdateJobProgress(const nlohmann::json& event) {
  try {
    // An unknown id returns before the other keys are read, so it causes no warning even if they
    // are bad.
    const int row = getJob(requiredInteger(event, "id"));
    if (row < 0) return;
    const int64_t fileNum = requiredInteger(event, "file_num");
    const double speed = requiredNumber(event, "speed");
    const int64_t finished = requiredInteger(event, "finished_size");
    // All values are parsed by now, so a malformed event leaves the row as it was.
    updateJob(static_cast<size_t>(row), [&](JobProgress& job) {
      job.fileNum = fileNum;
      job.speed = speed;
      job.finishedSize = finished;
      job.hasReport = true;
    });
  } catch (const std::exception&) {
    qWarning().noquote() << QString::fromStdString("Failed to tryUpdateJobProgress, evt: " + event.dump());
  }
}

QCoro::Task<bool> JobController::jobDone(nlohmann::json event) {
  // Done before the look-up, so the row number is fresh even if the resumed waiter changes the
  // table. A waiter gets the event whatever the job's type or id.
  if (jobResultListener.isListening()) jobResultListener.complete(event);
  const int64_t id = eventInteger(event, "id").value_or(-1);
  const int row = getJob(id);
  if (row < 0) {
    unregisterTransferConflictJob(id);
    co_return true;
  }
  JobProgress job = jobTable.row(static_cast<size_t>(row));
  job.hasReport = true;
  switch (job.type) {
    case JobType::deleteFile: job.state = JobState::done; break;
    case JobType::deleteDir: {
      // A missing number counts as 0, while one that cannot be parsed leaves progress and state
      // alone.
      std::optional<int64_t> index = eventField(event, "file_num") ? eventInteger(event, "file_num") : 0;
      if (index) {
        // Reports can only move a directory's progress forward; a lower index changes nothing.
        if (*index < job.fileNum) co_return true;
        job.fileNum = *index;
        // Indexes count from 0: with fileCount 3, index 1 leaves the job open and index 2 ends it.
        // With fileCount 0 the first report ends it.
        if (*index >= job.fileCount - 1) job.state = JobState::done;
      }
      break;
    }
    case JobType::transfer: {
      // As with speed below, a missing value resets the field and an unreadable one keeps the old
      // value.
      if (!eventField(event, "file_num")) {
        job.fileNum = 0;
      } else if (std::optional<int64_t> n = eventInteger(event, "file_num")) {
        job.fileNum = *n;
      }
      std::optional<std::string> speed = eventField(event, "speed");
      if (!speed) {
        job.speed = 0.0;
      } else if (std::optional<double> s = parseNumber(*speed)) {
        job.speed = *s;
      }
      job.state = JobState::done;
      break;
    }
  }
  jobTable.replace(static_cast<size_t>(row), job);
  unregisterIfEnded(job);
  // A directory removal asks for a refresh only at its last file, not after each one in between.
  co_return job.type != JobType::deleteDir || job.state == JobState::done;
}

bool JobController::jobError(const nlohmann::json& event) {
  const std::string err = eventField(event, "err").value_or("");
  std::optional<int64_t> id = eventInteger(event, "id");
  if (!id) {
    log("Ignore job error with invalid id: " + event.dump());
    return false;
  }
  const int row = getJob(*id);
  if (row < 0) {
    unregisterTransferConflictJob(*id);
  } else {
    JobProgress job = jobTable.row(static_cast<size_t>(row));
    // A cancelled job keeps its row; the late error reaches neither the waiter nor the hint.
    if (job.state == JobState::done && job.err == "cancel") return false;
    job.state = JobState::error;
    job.err = err;
    job.hasReport = true;
    const std::optional<int64_t> fileNum = eventInteger(event, "file_num");
    switch (job.type) {
      case JobType::transfer:
        if (fileNum) job.fileNum = *fileNum;
        // A skipped file counts as a finished transfer, with its size filled up to the total,
        // though err still says "skipped".
        if (err == "skipped") {
          job.state = JobState::done;
          job.finishedSize = job.totalSize;
        }
        break;
      case JobType::deleteDir:
        // Only removals pass their errors to the waiter; a failed transfer leaves it waiting.
        jobResultListener.complete(event);
        if (fileNum) job.fileNum = *fileNum;
        break;
      case JobType::deleteFile: jobResultListener.complete(event); break;
    }
    jobTable.replace(static_cast<size_t>(row), job);
    unregisterIfEnded(job);
  }
  if (err == "one-way-file-transfer-tip") {
    const std::chrono::milliseconds now = engine::clockNow();
    SessionView* view = getView_();
    // The time is noted only when a view exists to show the box, so a missing view does not use up
    // the interval.
    if (now - lastTimeShowMsgbox_ > kOneWayHintGap && view) {
      lastTimeShowMsgbox_ = now;
      view->showMessageBox({.session = getSessionID_(), .type = "custom-nocancel", .title = "Error",
                            .text = "one-way-file-transfer-tip"});
    }
  }
  log("jobError " + event.dump());
  return true;
}

// The event carries its data as JSON text under "info"; text that does not parse is dropped
// silently. The file count stored here is what jobDone measures a directory's last index against.
void JobController::updateFolderFiles(const nlohmann::json& event) {
  nlohmann::json info;
  try {
    info = nlohmann::json::parse(eventField(event, "info").value_or(""));
  } catch (const std::exception&) {
    return;
  }
  log("update folder files: " + info.dump());
  try {
    const int row = getJob(info.at("id").get<int64_t>());
    if (row < 0) return;
    const int64_t count = info.at("num_entries").get<int64_t>();
    // Read as a double so that whole and fractional JSON numbers both work; the fraction is cut
    // off.
    const auto total = static_cast<int64_t>(info.at("total_size").get<double>());
    updateJob(static_cast<size_t>(row), [&](JobProgress& job) {
      job.fileCount = count;
      job.totalSize = total;
    });
  } catch (const std::exception& error) {
    qWarning().noquote() << "update folder files failed:" << error.what();
  }
}

// A missing or malformed value throws to whoever awaits the task. The fields are read before the
// table is touched, so such an event adds no row.
QCoro::Task<> JobController::loadLastJob(nlohmann::json event) {
  log("load last job: " + event.dump());
  const nlohmann::json value = nlohmann::json::parse(eventField(event, "value").value_or(""));
  bool autoStart = value.value("auto_start", nlohmann::json()) == true;
  int64_t id = 0;
  // A job starts by itself only with an integer id of its own; otherwise it gets a new id and
  // waits as paused.
  if (autoStart && value.contains("id") && value["id"].is_number_integer()) {
    id = value["id"].get<int64_t>();
  } else {
    id = JobID::of(window_).next(window_);
    autoStart = false;
  }
  const bool isRemote = value.at("is_remote").get<bool>();
  const std::string remote = value.at("remote").get<std::string>();
  const std::string local = value.at("to").get<std::string>();
  const int64_t fileNum = value.at("file_num").get<int64_t>();
  const bool showHidden = value.at("show_hidden").get<bool>();
  // A job that starts by itself gets no row here.
  if (!autoStart) {
    jobTable.add({.type = JobType::transfer, .state = JobState::paused, .id = id, .fileNum = fileNum,
                  .isRemote = isRemote, .jobName = isRemote ? remote : local});
  }
  registerTransferConflictBatch({id});
  auto alive = engine::guard(window_);
  auto& core = platformFFI(window_).ffiBind();
  const QUuid session = getSessionID_();
  // The source side goes first: with remote "/a" and to "/b", a remote job passes "/a" then "/b",
  // a local one "/b" then "/a". The row's name follows the same choice.
  QCoro::Task<> adding = core.sessionAddJob(session, i32Arg(id, "actId"), isRemote ? remote : local,
                                            isRemote ? local : remote, i32Arg(fileNum, "fileNum"), showHidden, isRemote);
  co_await alive(std::move(adding));
  // Resuming waits for the add to finish, and a failed add throws past it. Both calls use the
  // session id read before the first wait.
  if (autoStart) {
    QCoro::Task<> resuming = platformFFI(window_).ffiBind().sessionResumeJob(session, i32Arg(id, "actId"), isRemote);
    co_await alive(std::move(resuming));
  }
}

}  // namespace models
