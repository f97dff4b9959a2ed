#pragma once
// FileFetcher: the core's directory reads as awaitable results. A remote read is answered later by a
// session event; each pending read fails when no reply has come within 2 seconds.
#include <QObject>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "models/completion.h"
#include "models/file_calls.h"
#include "models/file_records.h"

namespace engine {
class Engine;
}

namespace models {

class FileFetcher {
 public:
  static constexpr std::chrono::milliseconds kReadTimeout{2000};

  FileFetcher(engine::Engine& window, SessionIdGetter getSessionID);
  ~FileFetcher();

  QCoro::Task<FileDirectory> fetchDirectory(std::string path, bool isLocal, bool showHidden);
  QCoro::Task<std::vector<FileDirectory>> readEmptyDirs(std::string path, bool isLocal, bool showHidden);
  QCoro::Task<FileDirectory> fetchDirectoryRecursiveToRemove(int64_t jobId, std::string path, bool isLocal);

  QCoro::Task<FileDirectory> registerReadTask(const std::string& path);
  QCoro::Task<std::vector<FileDirectory>> registerReadEmptyDirsTask(const std::string& path);
  QCoro::Task<FileDirectory> registerReadRecursiveTask(int64_t jobId);

  void tryCompleteTask(const std::optional<std::string>& value, const std::optional<std::string>& isLocal);
  void tryCompleteEmptyDirsTask(const std::optional<std::string>& value, const std::optional<std::string>& isLocal);
  void tryCompleteRecursiveTaskWithError(int64_t jobId, const std::string& error);
  // The peer could not list the path: its pending read fails with the peer's reason.
  void tryFailTask(const std::optional<std::string>& path, const std::string& error);

 private:
  template <typename Key, typename T>
  struct Pending {
    std::map<Key, std::shared_ptr<Completion<T>>> tasks;
    const char* duplicateText;
    const char* timeoutText;
  };
  template <typename Key, typename T>
  QCoro::Task<T> registerTask(Pending<Key, T>& pending, const Key& key);

  engine::Engine& window_;
  SessionIdGetter getSessionID_;
  std::unique_ptr<QObject> timers_;  // the context of the time-outs; they end with the fetcher
  Pending<std::string, FileDirectory> readTasks_{{}, "Failed to registerReadTask, already have same read job",
                                                "Failed to read dir, timeout"};
  Pending<std::string, std::vector<FileDirectory>> readEmptyDirsTasks_{
      {}, "Failed to registerReadEmptyDirsTask, already have same read job", "Failed to read empty dirs, timeout"};
  Pending<int64_t, FileDirectory> readRecursiveTasks_{
      {}, "Failed to registerRemoveTask, already have same ReadRecursive job", "Failed to read dir, timeout"};
};

}  // namespace models
