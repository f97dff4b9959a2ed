#pragma once
// FileController: one pane of the file-transfer window (the local or the remote side of a session). It
// holds what the pane shows, navigates, and carries out the pane's commands through the core.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include "engine/reactive.h"
#include "models/file_calls.h"
#include "models/file_records.h"

namespace common {
class OverlayDialogManager;
}
namespace engine {
class Engine;
}

namespace models {

class FFI;
class FileFetcher;
class JobController;
class SessionView;

class FileController {
 public:
  using OtherSideData = std::function<DirectoryData()>;

  FileController(engine::Engine& window, bool isLocal, FileFetcher& fetcher, SessionIdGetter getSessionID,
                 JobController& jobController, std::weak_ptr<FFI> parent, OtherSideData getOtherSideDirectoryData);

  const bool isLocal;
  ObservableRecord<DirectoryOptions> options;
  ObservableDirectory directory;
  engine::ObservableList<std::string> history;
  engine::Observable<SortBy> sortBy{SortBy::name};
  // Why the last folder asked for could not be listed ("Cannot open /x: No such file or directory"); empty
  // once a listing is shown.
  engine::Observable<std::string> listingError{std::string()};
  bool sortAscending = true;
  SelectedItems selectedItems;
  bool removeForAll = false;

  // Navigation; true when a listing was shown.
  QCoro::Task<bool> openDirectory(std::string path);
  QCoro::Task<bool> refresh();
  // Refreshes now, or, while a refresh runs or within kRefreshQuiet after it, once more after it: many asks
  // in a row (one per finished job) cost a few listings, and the last ask is always followed by one.
  void refreshCoalesced();
  bool refreshing() const { return refreshing_; }
  static constexpr std::chrono::milliseconds kRefreshQuiet{300};
  QCoro::Task<bool> _openDirectoryPath(std::string path, bool isBack = false);
  QCoro::Task<bool> _goToParentDirectory();
  void goToParentDirectory();
  void goToHomeDirectory();
  void goBack();
  void pushHistory();
  const std::string& homePath() const { return options.get().home; }
  void setHomePath(std::string home);
  void toggleShowHidden();
  void changeSortStyle(SortBy sort, bool ascending);
  DirectoryData directoryData() const { return {options.shared(), directory.shared()}; }

  // Commands.
  QCoro::Task<> sendFiles(std::vector<EntryPtr> items, bool itemsAreLocal, DirectoryData other);
  void sendFiles(const SelectedItems& selection, DirectoryData other);
  QCoro::Task<> createDir(std::string path);
  void createDirWithRemote(const std::string& path, bool remote);
  QCoro::Task<> renameAction(EntryPtr entry, bool isLocal);
  QCoro::Task<> removeAction(std::vector<EntryPtr> items, bool itemsAreLocal);
  QCoro::Task<std::optional<bool>> showRemoveDialog(std::string title, std::string content, bool showBox);
  void sendRemoveFile(const std::string& path, int64_t fileNum, int64_t jobId);
  QCoro::Task<> sendRemoveEmptyDir(std::string path, int64_t jobId);

  QCoro::Task<> onReady();
  void initDirAndHome(const nlohmann::json& event);
  QCoro::Task<> close();

  common::OverlayDialogManager* dialogManager() const;
  QUuid sessionId() const { return getSessionID_(); }

 private:
  SessionView* view() const;
  QCoro::Task<bool> tryReadyDirectories(std::string stored);
  QCoro::Task<> runRefreshes();
  void showListing(FileDirectory listing);
  QCoro::Task<> createEmptyDirs(std::vector<EntryPtr> folders, std::string destination, bool destinationIsWindows,
                                bool showHidden);
  QCoro::Task<> removeEntry(EntryPtr entry);
  QCoro::Task<> removeFiles(EntryPtr entry, std::string title, std::vector<EntryPtr> files);
  // Removes the file at index and waits for its result; after the last file of a folder, its empty directories.
  QCoro::Task<> removeOne(EntryPtr entry, int64_t jobId, const std::vector<EntryPtr>& files, size_t index);
  std::string optionName(const char* what) const;
  bool isWindowsStyle() const { return options.get().isWindows; }

  engine::Engine& window_;
  FileFetcher& fileFetcher_;
  SessionIdGetter getSessionID_;
  JobController& jobController_;
  std::weak_ptr<FFI> parent_;
  OtherSideData getOtherSideDirectoryData_;
  bool refreshing_ = false;
  bool refreshAsked_ = false;
  uint64_t listingsShown_ = 0;  // a failure is shown only when no listing came after its ask
};

}  // namespace models
