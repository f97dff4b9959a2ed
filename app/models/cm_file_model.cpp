#include "models/cm_file_model.h"

#include <QDebug>

#include "common/common.h"
#include "models/global_ffi.h"
#include "engine/manual_clock.h"
#include "engine/ui_tasks.h"
#include "models/chat_model.h"
#include "models/model.h"
#include "models/server_model.h"

namespace models {
namespace {

constexpr int64_t kSampleGapMs = 999;

// The value under key, or the default when it is absent; a value of another type throws.
template <typename T>
T field(const nlohmann::json& record, const char* key, T fallback) {
  auto it = record.find(key);
  return it == record.end() ? fallback : it->template get<T>();
}

// Any value whose text is a whole number; 0 otherwise.
int64_t idOf(const nlohmann::json& record) {
  auto it = record.find("id");
  if (it == record.end()) return 0;
  if (it->is_number_integer()) return it->get<int64_t>();
  const std::string text = it->is_string() ? it->get<std::string>() : it->dump();
  try {
    size_t used = 0;
    int64_t value = std::stoll(text, &used);
    return used == text.size() ? value : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

// The entry's path lies inside the folder: longer, and what follows it starts with a separator.
bool isChild(const std::string& folder, const std::string& path) {
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         (path[folder.size()] == '/' || path[folder.size()] == '\\');
}

// A step that is over when it is logged.
CmFileLog doneEntry(CmFileAction action, int64_t id, std::string path) {
  CmFileLog entry;
  entry.jobState = JobState::done;
  entry.jobId = id;
  entry.fileAction = action;
  entry.path = std::move(path);
  return entry;
}

void logDebug(const std::string& text) { qDebug().noquote() << QString::fromStdString(text); }

}  // namespace

std::string CmFileLog::display(engine::Engine& window) const {
  if (jobState == JobState::done && errorText == "skipped") return common::translate(window, "Skipped");
  return JobStateDisplay::display(window, jobState);
}

CmFileModel::CmFileModel(engine::Engine& window) : window_(window) {}

void CmFileModel::onFileTransferLog(const nlohmann::json& event) {
  using Handler = void (CmFileModel::*)(const std::string&);
  static const std::pair<const char*, Handler> kHandlers[] = {{"transfer", &CmFileModel::onFileTransfer},
                                                              {"remove", &CmFileModel::onFileRemove},
                                                              {"create_dir", &CmFileModel::onDirCreate},
                                                              {"rename", &CmFileModel::onRename}};
  for (const auto& [key, handler] : kHandlers) {
    auto it = event.find(key);
    if (it == event.end()) continue;
    try {
      (this->*handler)(it->is_string() ? it->get<std::string>() : it->dump());
    } catch (const std::exception& error) {
      logDebug(std::string(handler == &CmFileModel::onFileTransfer ? "onFileTransferLog:" : "") + error.what());
    }
    return;
  }
}

std::shared_ptr<CmFileLogList> CmFileModel::logOf(int64_t connId) const {
  auto it = logsByConnection.find(connId);
  if (it == logsByConnection.end()) {
    logDebug("jobTable should not be null");
    return nullptr;
  }
  return it->second;
}

void CmFileModel::onFileTransfer(const std::string& text) {
  const nlohmann::json decoded = nlohmann::json::parse(text);
  const std::chrono::milliseconds now = engine::clockNow();
  if (!clockStart_) clockStart_ = now;
  const int64_t elapsed = (now - *clockStart_).count();
  const bool sample = elapsed - lastSampleMs_ > kSampleGapMs;
  if (sample) lastSampleMs_ = elapsed;
  if (decoded.is_array()) {
    for (const nlohmann::json& job : decoded) dealOneJob(job, sample);
  } else {
    dealOneJob(decoded, sample);
  }
  currentLogs.notifyListeners();
}

void CmFileModel::dealOneJob(const nlohmann::json& job, bool sample) {
  const int64_t connId = field<int64_t>(job, "connId", 0);
  std::shared_ptr<CmFileLogList> log = logOf(connId);
  if (!log) return;
  const int64_t id = idOf(job);
  const auto& entries = log->items();
  size_t index = 0;
  while (index < entries.size() && entries[index].jobId != id) ++index;
  CmFileLog entry = index < entries.size() ? entries[index] : CmFileLog{};
  entry.jobId = id;
  entry.fileAction = field<bool>(job, "isRemote", false) ? CmFileAction::remoteToLocal : CmFileAction::localToRemote;
  entry.path = field<std::string>(job, "dataSource", "");
  entry.totalSize = field<int64_t>(job, "totalSize", 0);
  entry.finishedSize = std::min(field<int64_t>(job, "finishedSize", 0), entry.totalSize);
  if (entry.finishedSize > 0) entry.jobState = entry.finishedSize < entry.totalSize ? JobState::inProgress : JobState::done;
  const std::string error = field<std::string>(job, "error", "");
  if (field<bool>(job, "done", false)) {
    entry.jobState = JobState::done;
  } else if (field<bool>(job, "cancel", false) || error == "skipped") {
    entry.jobState = JobState::done;
    entry.errorText = "skipped";
  } else if (!error.empty()) {
    entry.jobState = JobState::error;
    entry.errorText = error;
  }
  if (sample) {
    const int64_t transferred = field<int64_t>(job, "transferred", 0);
    entry.speed = static_cast<double>(transferred - entry.lastTransferred);
    entry.lastTransferred = transferred;
  }
  if (index < entries.size()) {
    log->replace(index, std::move(entry));
  } else {
    log->add(std::move(entry));
    addUnread(connId);
  }
}

void CmFileModel::onFileRemove(const std::string& text) {
  const nlohmann::json record = nlohmann::json::parse(text);
  const int64_t connId = field<int64_t>(record, "connId", 0);
  std::shared_ptr<Client> client = findClient(connId);
  std::shared_ptr<CmFileLogList> log = logOf(connId);
  if (!log) return;
  const std::string path = field<std::string>(record, "path", "");
  int removed = 0;
  if (field<bool>(record, "dir", false)) {
    for (size_t i = log->size(); i-- > 0;) {
      const CmFileLog& entry = log->at(i);
      if (entry.fileAction == CmFileAction::remove && isChild(path, entry.path)) {
        log->removeAt(i);
        ++removed;
      }
    }
  }
  log->add(doneEntry(CmFileAction::remove, field<int64_t>(record, "id", 0), path));
  if (!logOpenFor(connId) && client) {
    int count = client->unreadChatCount.get();
    if (count >= removed) count -= removed;
    client->unreadChatCount.set(count + 1);
  }
}

void CmFileModel::onDirCreate(const std::string& text) {
  const nlohmann::json record = nlohmann::json::parse(text);
  const int64_t connId = field<int64_t>(record, "connId", 0);
  std::shared_ptr<CmFileLogList> log = logOf(connId);
  if (!log) return;
  log->add(doneEntry(CmFileAction::createDir, field<int64_t>(record, "id", 0), field<std::string>(record, "path", "")));
  addUnread(connId);
}

void CmFileModel::onRename(const std::string& text) {
  const nlohmann::json record = nlohmann::json::parse(text);
  const int64_t connId = field<int64_t>(record, "connId", 0);
  std::shared_ptr<CmFileLogList> log = logOf(connId);
  if (!log) return;
  log->add(doneEntry(CmFileAction::rename, 0,
                     field<std::string>(record, "path", "") + " -> " + field<std::string>(record, "newName", "")));
  addUnread(connId);
}

std::shared_ptr<Client> CmFileModel::findClient(int64_t connId) const {
  for (const auto& client : models::globalFFI(window_).serverModel->clients) {
    if (client->id == connId) return client;
  }
  return nullptr;
}

bool CmFileModel::logOpenFor(int64_t connId) const {
  if (!models::globalFFI(window_).chatModel->isShowCMSidePage()) return false;
  const auto& state = models::globalFFI(window_).serverModel->tabController->state.get();
  return state.selected >= 0 && state.selected < static_cast<int64_t>(state.tabs.size()) &&
         state.tabs[state.selected].key == std::to_string(connId);
}

void CmFileModel::addUnread(int64_t connId) {
  if (logOpenFor(connId)) return;
  if (auto client = findClient(connId)) client->unreadChatCount.set(client->unreadChatCount.get() + 1);
}

void CmFileModel::updateCurrentClientId(int64_t id) {
  auto& log = logsByConnection[id];
  if (!log) log = std::make_shared<CmFileLogList>();
  engine::singleShot(&timers_, std::chrono::milliseconds(0), [this, log] { currentLogs.set(log); });
}

}  // namespace models
