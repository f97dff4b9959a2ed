/*
 * Turns directory reads into awaitable tasks. Local listings come back as JSON from the core call
 * itself and are parsed in place; remote and recursive reads send a request and then wait in a
 * table, keyed by path or job id. The tryComplete and tryFail methods look up the waiter, take it
 * out of its table and finish it. A waiter that gets no reply is failed by its timer or by the
 * destructor.
 */
#include "models/file_fetcher.h"

#include <QDebug>

#include "engine/ui_tasks.h"
#include "models/platform_model.h"

namespace models {

namespace {

// Being a coroutine, it keeps the exception in the returned task, so the caller meets it at
// co_await and not at the call. The co_return is not reached, but makes the function a coroutine.
template <typename T>
QCoro::Task<T> failed(std::string error) {
  throw std::runtime_error(error);
  co_return T{};
}

// One malformed listing throws and so rejects the whole list.
std::vector<FileDirectory> parseListings(const nlohmann::json& list) {
  if (!list.is_array()) throw std::invalid_argument("the empty directories are not a list");
  std::vector<FileDirectory> out;
  for (const nlohmann::json& item : list) out.push_back(FileDirectory::fromJson(item));
  return out;
}

}  // namespace

FileFetcher::FileFetcher(engine::Engine& window, SessionIdGetter getSessionID)
    : window_(window), getSessionID_(std::move(getSessionID)), timers_(std::make_unique<QObject>()) {}

// Pending reads end with the fetcher, so that their waiters go on (and find their owners gone).
FileFetcher::~FileFetcher() {
  const std::string gone = "the session's file model is gone";
  for (auto& [path, task] : readTasks_.tasks) task->fail(gone);
  for (auto& [path, task] : readEmptyDirsTasks_.tasks) task->fail(gone);
  for (auto& [id, task] : readRecursiveTasks_.tasks) task->fail(gone);
}

// Allows one waiter per key: a second request for a key still pending gets a failed task, and the
// first waiter is left as it was.
template <typename Key, typename T>
QCoro::Task<T> FileFetcher::registerTask(Pending<Key, T>& pending, const Key& key) {
  if (pending.tasks.count(key)) return failed<T>(pending.duplicateText);
  auto completion = std::make_shared<Completion<T>>();
  pending.tasks[key] = completion;
  std::weak_ptr<Completion<T>> weak = completion;
  Pending<Key, T>* table = &pending;
  const std::string timeout = pending.timeoutText;
  // The raw table pointer is usable because the timer's context belongs to the same fetcher as the
  // table. The weak pointer keeps the timer from holding on to a finished completion.
  engine::singleShot(timers_.get(), kReadTimeout, [table, key, weak, timeout] {
    std::shared_ptr<Completion<T>> mine = weak.lock();
    if (!mine) return;
    auto it = table->tasks.find(key);
    // The key may belong to a newer read by now. If "/a" is asked at 0 ms, answered at 100 ms and
    // asked again at 1500 ms, the first timer fires at 2000 ms and must leave the second waiter,
    // due at 3500 ms, in the table.
    if (it != table->tasks.end() && it->second == mine) table->tasks.erase(it);
    mine->fail(timeout);
  });
  return completion->wait();
}

QCoro::Task<FileDirectory> FileFetcher::registerReadTask(const std::string& path) { return registerTask(readTasks_, path); }

QCoro::Task<std::vector<FileDirectory>> FileFetcher::registerReadEmptyDirsTask(const std::string& path) {
  return registerTask(readEmptyDirsTasks_, path);
}

QCoro::Task<FileDirectory> FileFetcher::registerReadRecursiveTask(int64_t jobId) {
  return registerTask(readRecursiveTasks_, jobId);
}

QCoro::Task<FileDirectory> FileFetcher::fetchDirectory(std::string path, bool isLocal, bool showHidden) {
  auto& core = platformFFI(window_).ffiBind();
  const QUuid session = getSessionID_();
  if (isLocal) {
    const std::string text = co_await core.sessionReadLocalDirSync(session, path, showHidden);
    co_return FileDirectory::fromJson(nlohmann::json::parse(text));
  }
  co_await core.sessionReadRemoteDir(session, path, showHidden);
  // The reply is matched by exact text, so its "path" must equal the path asked for; otherwise
  // this read ends by timeout.
  co_return co_await registerReadTask(path);
}

QCoro::Task<std::vector<FileDirectory>> FileFetcher::readEmptyDirs(std::string path, bool isLocal, bool showHidden) {
  auto& core = platformFFI(window_).ffiBind();
  const QUuid session = getSessionID_();
  if (isLocal) {
    const std::string text = co_await core.sessionReadLocalEmptyDirsRecursiveSync(session, path, showHidden);
    co_return parseListings(nlohmann::json::parse(text));
  }
  co_await core.sessionReadRemoteEmptyDirsRecursiveSync(session, path, showHidden);
  co_return co_await registerReadEmptyDirsTask(path);
}

// Local and remote reads both wait for a reply here, unlike in fetchDirectory. The job id is the
// key and must be at least 1, because tryCompleteTask takes lower ids for plain listings.
QCoro::Task<FileDirectory> FileFetcher::fetchDirectoryRecursiveToRemove(int64_t jobId, std::string path, bool isLocal) {
  auto& core = platformFFI(window_).ffiBind();
  co_await core.sessionReadDirToRemoveRecursive(getSessionID_(), i32Arg(jobId, "actId"), path, !isLocal, true);
  co_return co_await registerReadRecursiveTask(jobId);
}

// Routes a listing by its id: id 0 with path "/tmp" finishes the plain read of "/tmp", while id 7
// finishes the recursive read of job 7. isLocal must be present, but its value is not used. A
// reply without a waiter, such as one after the timeout, is dropped; a malformed one is logged and
// its waiter stays pending.
void FileFetcher::tryCompleteTask(const std::optional<std::string>& value, const std::optional<std::string>& isLocal) {
  if (!value || !isLocal) return;
  try {
    FileDirectory directory = FileDirectory::fromJson(nlohmann::json::parse(*value));
    if (directory.id < 1) {
      auto it = readTasks_.tasks.find(directory.path);
      if (directory.path.empty() || it == readTasks_.tasks.end()) return;
      std::shared_ptr<Completion<FileDirectory>> task = it->second;
      // Taken out of the table before completing, so that the waiter can ask for the same path
      // again without hitting the duplicate check. The local shared pointer keeps the completion
      // alive after the erase.
      readTasks_.tasks.erase(it);
      task->complete(std::move(directory));
    } else {
      auto it = readRecursiveTasks_.tasks.find(directory.id);
      if (it == readRecursiveTasks_.tasks.end()) return;
      std::shared_ptr<Completion<FileDirectory>> task = it->second;
      readRecursiveTasks_.tasks.erase(it);
      task->complete(std::move(directory));
    }
  } catch (const std::exception& error) {
    qWarning().noquote() << "tryCompleteJob err: " + QString::fromUtf8(error.what());
  }
}

void FileFetcher::tryCompleteEmptyDirsTask(const std::optional<std::string>& value,
                                           const std::optional<std::string>& isLocal) {
  if (!value || !isLocal) return;
  try {
    const nlohmann::json object = nlohmann::json::parse(*value);
    // Listings and path are both read before the lookup, so a malformed reply leaves the waiter in
    // place until its timeout.
    std::vector<FileDirectory> dirs = parseListings(object.at("empty_dirs"));
    const std::string path = object.at("path").get<std::string>();
    auto it = readEmptyDirsTasks_.tasks.find(path);
    if (it == readEmptyDirsTasks_.tasks.end()) return;
    std::shared_ptr<Completion<std::vector<FileDirectory>>> task = it->second;
    readEmptyDirsTasks_.tasks.erase(it);
    task->complete(std::move(dirs));
  } catch (const std::exception& error) {
    qWarning().noquote() << "tryCompleteJob err: " + QString::fromUtf8(error.what());
  }
}

// Reaches plain listings only; pending reads of empty directories and recursive reads are kept in
// other tables.
void FileFetcher::tryFailTask(const std::optional<std::string>& path, const std::string& error) {
  if (!path) return;
  auto it = readTasks_.tasks.find(*path);
  if (it == readTasks_.tasks.end()) return;
  std::shared_ptr<Completion<FileDirectory>> task = it->second;
  readTasks_.tasks.erase(it);
  task->fail(error);
}

// Recursive reads fail by job id; an id with no pending read is ignored.
void FileFetcher::tryCompleteRecursiveTaskWithError(int64_t jobId, const std::string& error) {
  auto it = readRecursiveTasks_.tasks.find(jobId);
  if (it == readRecursiveTasks_.tasks.end()) return;
  std::shared_ptr<Completion<FileDirectory>> task = it->second;
  readRecursiveTasks_.tasks.erase(it);
  task->fail(error);
}

}  // namespace models
