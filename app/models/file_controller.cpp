/*
 * Drives one pane of a file-transfer session, local or remote: it opens and lists directories,
 * keeps the history, and starts sends, renames and removals. Navigation ends in
 * _openDirectoryPath(), which fetches a listing, formats it and hands it to showListing().
 * Transfers and removals first enter a job in the job controller, then send core requests that
 * carry the job's id. onReady() has to run first to load the options and open a first directory,
 * and close() stores them again. Coroutines guard their awaits with the session, and state that
 * may change during a wait is copied beforehand or read again afterwards.
 */
#include "models/file_controller.h"

#include <QCoreApplication>
#include <QDebug>
#include <set>

#include "common/common.h"
#include "engine/lifetime_guard.h"
#include "engine/ui_tasks.h"
#include "generated_bridge/error_message.h"
#include "models/completion.h"
#include "models/ffi_model.h"
#include "models/file_fetcher.h"
#include "models/job_controller.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "models/session_view.h"
#include "utils/path_util.h"

namespace models {

namespace {

using namespace std::chrono_literals;
namespace PathUtil = utils::PathUtil;

// How a listing shows the bytes of a name that are not UTF-8: such a name cannot be sent, but a name may hold it.
constexpr const char* kReplacementCharacter = "\xEF\xBF\xBD";

// A send of many entries adds their jobs and sends them this many at a time, one batch per turn of the loop.
constexpr size_t kSendsPerTurn = 200;

// Lets the loop run a turn (paints, input, events) before the caller goes on.
QCoro::Task<> nextTurn() {
  // Shared between the posted callback and this coroutine, so the completion exists for whichever
  // of them finishes last. The callback runs once the loop gets to it, which is what lets other
  // queued work go first.
  auto turned = std::make_shared<Completion<bool>>();
  engine::post(QCoreApplication::instance(), [turned] { turned->complete(true); });
  QCoro::Task<bool> waiting = turned->wait();
  co_await std::move(waiting);
}

// Whether a listed path names an entry on its side. A name that is not valid UTF-8 on the disk is listed with
// U+FFFD for its bad bytes, so its listed path names nothing there; a name that holds U+FFFD itself does.
QCoro::Task<bool> listedPathExists(FileFetcher& fetcher, std::string path, bool isLocal) {
  try {
    QCoro::Task<FileDirectory> reading = fetcher.fetchDirectory(std::move(path), isLocal, true);
    co_await std::move(reading);
    co_return true;  // a folder
  } catch (const std::exception& error) {
    // Any error other than this one counts as existing, so a folder that merely cannot be read is
    // still sent and its real error shows up in the transfer.
    co_return bridge::messageOf(error) != "No such file or directory";  // "Not a directory": a file
  }
}

void log(const std::string& text) { qInfo().noquote() << QString::fromStdString(text); }
void warn(const std::string& text) { qWarning().noquote() << QString::fromStdString(text); }

std::string trim(const std::string& text) {
  // For "  a b \n" the first kept index is 2 and the last is 4, so the length is 4 - 2 + 1 = 3.
  // Text made of blanks alone returns early, since there is no first index to subtract.
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

// The window, the fetcher and the job controller are kept as references and must outlive the
// controller. The session is held weakly, so the methods that need it lock it first.
FileController::FileController(engine::Engine& window, bool isLocal, FileFetcher& fetcher, SessionIdGetter getSessionID,
                               JobController& jobController, std::weak_ptr<FFI> parent,
                               OtherSideData getOtherSideDirectoryData)
    : isLocal(isLocal),
      selectedItems(isLocal),
      window_(window),
      fileFetcher_(fetcher),
      getSessionID_(std::move(getSessionID)),
      jobController_(jobController),
      parent_(std::move(parent)),
      getOtherSideDirectoryData_(std::move(getOtherSideDirectoryData)) {}

// The lock ends on return, so the pointer is good only while someone else keeps the session alive.
// Ask again after an await instead of keeping it, and expect null once the session is gone.
common::OverlayDialogManager* FileController::dialogManager() const {
  std::shared_ptr<FFI> session = parent_.lock();
  return session ? &session->dialogManager() : nullptr;
}

// The same rule as for dialogManager(): removeEntry() calls this anew after its awaits for that
// reason.
SessionView* FileController::view() const {
  std::shared_ptr<FFI> session = parent_.lock();
  return session ? &session->view() : nullptr;
}

// Keeps the two panes' stored settings apart: "dir" becomes "local_dir" in one and "remote_dir" in
// the other.
std::string FileController::optionName(const char* what) const { return std::string(isLocal ? "local_" : "remote_") + what; }

void FileController::setHomePath(std::string home) {
  options.edit().home = std::move(home);
  options.announce();
}

void FileController::pushHistory() {
  const std::string& current = directory.get().path;
  // Leaving the same directory twice in a row adds one entry, so going back does not need a second
  // step for it.
  if (history.rowCount() > 0 && history.row(history.rowCount() - 1) == current) return;
  history.add(current);
}

// Returns whether the listing was shown; on failure the pane keeps its old directory. isBack
// suppresses the history entry and is also passed by refreshes and the start-up attempts, which
// are no moves by the user. Otherwise the directory being left is recorded before the fetch, even
// if that then fails.
QCoro::Task<bool> FileController::_openDirectoryPath(std::string path, bool isBack) {
  auto alive = guardSession(parent_);
  if (!isBack) pushHistory();
  // Turns "/C:" into "C:\". A lone "/" is left as it is, because _goToParentDirectory() opens it
  // from the top of a drive.
  if (isWindowsStyle() && path.size() > 1 && path[0] == '/') {
    path = path.substr(1);
    if (path.back() != '\\') path += '\\';
  }
  // Remembered to tell a late failure from a current one. If the count is 4 here and another open
  // has made it 5 by the time this one fails, the failure is logged but does not put an error over
  // the newer listing.
  const uint64_t shownBefore = listingsShown_;
  try {
    QCoro::Task<FileDirectory> fetching = fileFetcher_.fetchDirectory(path, isLocal, options.get().showHidden);
    FileDirectory listing = co_await alive(std::move(fetching));
    // The sort settings are read after the fetch, so a change made while waiting is honoured.
    listing.format(isWindowsStyle(), sortBy.get(), sortAscending);
    showListing(std::move(listing));
    co_return true;
  } catch (const std::exception& error) {
    const std::string reason = bridge::messageOf(error);
    log("Failed to openDirectory " + path + ": " + reason);
    if (listingsShown_ == shownBefore) listingError.set(common::translate(window_, "Cannot open") + " " + path + ": " + reason);
    co_return false;
  }
}

void FileController::showListing(FileDirectory listing) {
  // Counted for every listing shown, whatever its source, since _openDirectoryPath() compares this
  // number to judge whether its error is out of date.
  ++listingsShown_;
  directory.set(std::move(listing));
  if (!listingError.get().empty()) listingError.set("");
}

// Merges a burst of requests. Ten calls during a running refresh only set the flag, and the loop
// in runRefreshes() then does one more round for all of them.
void FileController::refreshCoalesced() {
  refreshAsked_ = true;
  if (!refreshing_) engine::spawn(runRefreshes());
}

QCoro::Task<> FileController::runRefreshes() {
  auto alive = guardSession(parent_);
  refreshing_ = true;
  while (refreshAsked_) {
    // Cleared before the refresh, not after it: a request that arrives during the fetch or the
    // quiet time sets it again and gets its own round.
    refreshAsked_ = false;
    co_await alive(refresh());
    co_await alive(engine::delay(kRefreshQuiet));
  }
  refreshing_ = false;
}

QCoro::Task<bool> FileController::openDirectory(std::string path) {
  if (path == ".") return refresh();
  if (path == "..") return _goToParentDirectory();
  return _openDirectoryPath(std::move(path));
}

QCoro::Task<bool> FileController::refresh() { return _openDirectoryPath(directory.get().path, true); }

QCoro::Task<bool> FileController::_goToParentDirectory() {
  const std::string& current = directory.get().path;
  const std::string parent = PathUtil::dirname(current, isWindowsStyle());
  // At the top of a path dirname gives back the path itself. In Windows style the step up then
  // leads to "/", elsewhere the same directory is opened again.
  if (parent == current && isWindowsStyle()) return _openDirectoryPath("/");
  return _openDirectoryPath(parent);
}

void FileController::goToParentDirectory() {
  engine::spawn([](FileController* self) -> QCoro::Task<> { co_await self->_goToParentDirectory(); }(this));
}

void FileController::goToHomeDirectory() {
  // initDirAndHome() takes over a home only while none is set, so clearing it lets the peer's next
  // listing supply it. The open below then asks with the empty path.
  if (!isLocal) setHomePath("");
  engine::spawn([](FileController* self, std::string home) -> QCoro::Task<> {
    co_await self->_openDirectoryPath(home);
  }(this, options.get().home));
}

void FileController::goBack() {
  // Entries equal to the shown directory are dropped on the way. With history A, B, C and C shown,
  // C is discarded, B is opened and A remains.
  while (history.rowCount() > 0) {
    std::string last = history.row(history.rowCount() - 1);
    history.removeAt(history.rowCount() - 1);
    if (last.empty()) return;
    if (last == directory.get().path) continue;
    engine::spawn([](FileController* self, std::string path) -> QCoro::Task<> {
      // Opened with isBack set; otherwise the directory being left would be pushed and the next
      // step back would return to it.
      co_await self->_openDirectoryPath(path, true);
    }(this, std::move(last)));
    return;
  }
}

void FileController::toggleShowHidden() {
  options.edit().showHidden = !options.get().showHidden;
  // A new fetch is needed because hidden entries are filtered by the fetch, not in the pane.
  engine::spawn([](FileController* self) -> QCoro::Task<> { co_await self->refresh(); }(this));
}

// Reorders the listing already shown without a fetch. The two stored settings are what later
// listings are formatted with.
void FileController::changeSortStyle(SortBy sort, bool ascending) {
  sortBy.set(sort);
  sortAscending = ascending;
  directory.changeSortStyle(sort, ascending);
}

// Tries the shown directory, then the stored one, then home, and stops at the first that opens.
// Duplicates are left out so that a failing path is not fetched twice in one pass.
QCoro::Task<bool> FileController::tryReadyDirectories(std::string stored) {
  auto alive = guardSession(parent_);
  std::vector<std::string> candidates;
  auto addOnce = [&candidates](const std::string& path) {
    if (std::find(candidates.begin(), candidates.end(), path) == candidates.end()) candidates.push_back(path);
  };
  if (!directory.get().path.empty()) addOnce(directory.get().path);
  if (!stored.empty()) addOnce(stored);
  addOnce(options.get().home);
  for (const std::string& path : candidates) {
    QCoro::Task<bool> opening = _openDirectoryPath(path, true);
    if (co_await alive(std::move(opening))) co_return true;
  }
  co_return false;
}

QCoro::Task<> FileController::onReady() {
  auto alive = guardSession(parent_);
  auto& core = platformFFI(window_).ffiBind();
  const QUuid session = getSessionID_();
  // Only the local home can be asked for here; the remote one arrives with an event in
  // initDirAndHome().
  if (isLocal) {
    QCoro::Task<std::string> home = core.mainGetHomeDir();
    options.edit().home = co_await alive(std::move(home));
  }
  QCoro::Task<std::string> hidden = core.sessionGetPeerOption(session, optionName("show_hidden"));
  options.edit().showHidden = !(co_await alive(std::move(hidden))).empty();
  if (isLocal) {
    options.edit().isWindows = common::isWindows;
  } else {
    std::shared_ptr<FFI> parent = parent_.lock();
    // The peer's platform decides the path style of the remote pane. It is read from the peer info
    // as it stands now, so that has to be filled in before this runs.
    options.edit().isWindows = parent && parent->ffiModel->pi->platform == "Windows";
  }
  // One announcement covers the edits above, so observers meet them together.
  options.announce();
  co_await alive(engine::delay(100ms));
  QCoro::Task<std::string> reading = platformFFI(window_).ffiBind().sessionGetPeerOption(session, optionName("dir"));
  const std::string stored = co_await alive(std::move(reading));
  QCoro::Task<bool> first = tryReadyDirectories(stored);
  const bool opened = co_await alive(std::move(first));
  co_await alive(engine::delay(1s));
  // A second and last pass, a second later, for a pane whose directories could not be opened yet.
  // It uses the same stored path but reads the shown directory and home again, which may have been
  // set meanwhile.
  if (!opened) {
    QCoro::Task<bool> again = tryReadyDirectories(stored);
    co_await alive(std::move(again));
  }
}

void FileController::initDirAndHome(const nlohmann::json& event) {
  try {
    FileDirectory listing = FileDirectory::fromJson(nlohmann::json::parse(eventField(event, "value").value_or("")));
    // A positive id belongs to a job and fills in its totals: entries of 10 and 20 bytes give a
    // size of 30 and a count of 2. Other listings can only serve as the initial home. An id
    // without a job is ignored.
    if (listing.id > 0) {
      const int row = jobController_.getJob(listing.id);
      if (row < 0) return;
      int64_t total = 0;
      for (const EntryPtr& e : listing.entries) total += e->size;
      const auto count = static_cast<int64_t>(listing.entries.size());
      jobController_.updateJob(static_cast<size_t>(row), [&](JobProgress& job) {
        job.totalSize = total;
        job.fileCount = count;
      });
      log("update receive details: " + listing.path);
    } else if (options.get().home.empty()) {
      log("init remote home: " + listing.path);
      listing.format(isWindowsStyle(), sortBy.get(), sortAscending);  // only a listing shown: most are not
      setHomePath(listing.path);
      showListing(std::move(listing));
    }
  } catch (const std::exception& error) {
    warn(std::string("initDirAndHome err=") + error.what());
  }
}

QCoro::Task<> FileController::close() {
  auto alive = guardSession(parent_);
  auto& core = platformFFI(window_).ffiBind();
  const QUuid session = getSessionID_();
  // Both options are stored before the pane is cleared; the other way round would store the
  // cleared values. onReady() reads them back under the same names.
  QCoro::Task<> storingDir = core.sessionPeerOption(session, optionName("dir"), directory.get().path);
  co_await alive(std::move(storingDir));
  QCoro::Task<> storingHidden =
      platformFFI(window_).ffiBind().sessionPeerOption(session, optionName("show_hidden"), options.get().showHidden ? "Y" : "");
  co_await alive(std::move(storingHidden));
  directory.clear();
  options.edit().clear();
  options.announce();
}

void FileController::sendFiles(const SelectedItems& selection, DirectoryData other) {
  engine::spawn(sendFiles(selection.items.items(), selection.isLocal, std::move(other)));
}

QCoro::Task<> FileController::sendFiles(std::vector<EntryPtr> items, bool itemsAreLocal, DirectoryData other) {
  // Entries of the other side would be sent in the wrong direction, since the direction comes from
  // this pane and not from the selection.
  if (itemsAreLocal != isLocal) co_return;
  auto alive = guardSession(parent_);
  const bool isRemote = !isLocal;
  // Copied before the first await: the other pane may move to another directory while names are
  // probed, and the whole selection must still go to the one chosen.
  const std::string destination = other.directory->path;
  const bool destinationIsWindows = other.options->isWindows;
  const bool showHidden = other.options->showHidden;
  if (destination.empty()) {
    warn("Failed to send files: the destination pane shows no directory");
    co_return;
  }
  // Raw pointers are enough as keys, because items holds the entries until the coroutine ends.
  std::set<const Entry*> notOnDisk;
  for (const EntryPtr& entry : items) {
    // A probe is a fetch of its own, so it is spent only on names that hold the replacement
    // character.
    if (entry->name.find(kReplacementCharacter) == std::string::npos) continue;
    QCoro::Task<bool> probing = listedPathExists(fileFetcher_, entry->path, isLocal);
    if (!co_await alive(std::move(probing))) notOnDisk.insert(entry.get());
  }
  std::vector<std::pair<EntryPtr, int64_t>> jobs;
  size_t handled = 0;
  for (const EntryPtr& entry : items) {
    // With 450 entries this yields before the 200th and the 400th.
    if (++handled % kSendsPerTurn == 0) co_await alive(nextTurn());
    if (notOnDisk.count(entry.get())) {
      const std::string reason = common::translate(window_, "The name is not valid UTF-8");
      warn("Refused to send " + entry->path + ": " + reason);
      jobController_.addRefusedTransferJob(*entry, isRemote, reason);
      continue;
    }
    // On a download the name comes from the peer and is joined to a local path, so it must be a
    // single plain component by the destination's rules. Unlike a name that is not UTF-8, it
    // leaves no refused job, just a log line.
    if (isRemote && !PathUtil::isPlainComponent(entry->name, destinationIsWindows)) {
      warn("Refused to download the entry named " + entry->name + ": not a plain name");
      continue;
    }
    jobs.emplace_back(entry, jobController_.addTransferJob(*entry, isRemote));
  }
  std::vector<int64_t> ids;
  for (const auto& [entry, id] : jobs) ids.push_back(id);
  // Registered before the first request goes out, so the job controller knows the whole batch when
  // answers begin to arrive.
  jobController_.registerTransferConflictBatch(ids);
  const QUuid session = getSessionID_();
  handled = 0;
  for (const auto& [entry, id] : jobs) {
    if (++handled % kSendsPerTurn == 0) co_await alive(nextTurn());
    const std::string to = PathUtil::join(destination, entry->name, destinationIsWindows);
    // The id is narrowed while the arguments are built, outside the catch of sendWithoutWaiting(),
    // so an id out of range ends this method. A failure of the request itself is logged and the
    // next entry is still sent.
    sendWithoutWaiting(platformFFI(window_).ffiBind().sessionSendFiles(session, i32Arg(id, "actId"), entry->path, to, 0,
                                                                       showHidden, isRemote, entry->isDirectory()),
                       "send files " + entry->path);
    log("path: " + entry->path + ", toPath: " + destination + ", to: " + to);
  }
  std::shared_ptr<FFI> parent = parent_.lock();
  // A peer at 1.3.2 is not asked for its empty directories, one at 1.3.3 is. Uploads read them
  // locally and skip this check.
  if (!isLocal && parent && common::versionCmp(window_, parent->ffiModel->pi->version, "1.3.3") < 0) co_return;
  std::vector<EntryPtr> folders;
  for (const auto& [entry, id] : jobs) {
    if (entry->isDirectory()) folders.push_back(entry);
  }
  QCoro::Task<> creating = createEmptyDirs(std::move(folders), destination, destinationIsWindows, showHidden);
  co_await alive(std::move(creating));
}

QCoro::Task<> FileController::createEmptyDirs(std::vector<EntryPtr> folders, std::string destination,
                                              bool destinationIsWindows, bool showHidden) {
  auto alive = guardSession(parent_);
  // Copied because the pane may move on while the folders are read, and the target paths are
  // worked out relative to where the selection was made.
  const std::string current = directory.get().path;
  for (const EntryPtr& folder : folders) {
    std::vector<FileDirectory> empty;
    try {
      QCoro::Task<std::vector<FileDirectory>> reading = fileFetcher_.readEmptyDirs(folder->path, isLocal, showHidden);
      empty = co_await alive(std::move(reading));
    } catch (const std::exception& error) {
      warn("Failed to read empty dirs of " + folder->path + ": " + error.what());
      co_return;
    }
    for (const FileDirectory& dir : empty) {
      const std::vector<std::string> below = PathUtil::relativeParts(folder->path, dir.path, isWindowsStyle());
      // An empty remainder means the directory is not below the folder, and a part that is not
      // plain could lead elsewhere. Either way nothing is created.
      const bool plain = !below.empty() && std::all_of(below.begin(), below.end(), [this](const std::string& part) {
        return PathUtil::isPlainComponent(part, isWindowsStyle());
      });
      if (!plain) {
        warn("Refused to create the empty directory " + dir.path + ": not below " + folder->path);
        continue;
      }
      // Created on the opposite side: isLocal is passed as the remote flag, so a local pane
      // creates on the peer.
      createDirWithRemote(PathUtil::getOtherSidePath(current, dir.path, isWindowsStyle(), destination, destinationIsWindows),
                          isLocal);
    }
  }
}

QCoro::Task<> FileController::createDir(std::string path) {
  // Finishes at once, without waiting for the core; a failure appears in the log alone.
  createDirWithRemote(path, !isLocal);
  co_return;
}

void FileController::createDirWithRemote(const std::string& path, bool remote) {
  const int64_t id = JobID::of(window_).next(window_);
  sendWithoutWaiting(platformFFI(window_).ffiBind().sessionCreateDir(getSessionID_(), i32Arg(id, "actId"), path, remote),
                     "create dir " + path);
}

QCoro::Task<> FileController::renameAction(EntryPtr entry, bool callerIsLocal) {
  SessionView* shown = view();
  if (!shown) co_return;
  auto alive = guardSession(parent_);
  const bool windowsStyle = isWindowsStyle();
  std::vector<std::string> others;
  for (const EntryPtr& e : directory.get().entries) {
    // Compared by identity, so the entry being renamed does not clash with itself.
    if (e != entry) others.push_back(e->name);
  }
  const std::string name = entry->name;
  const bool folder = entry->isDirectory();
  RenameCheck check = [name, others, windowsStyle, folder](const std::string& text) -> std::optional<std::string> {
    // Empty or unchanged text is no error to show, but no new name either; it is turned away after
    // the dialog closes instead.
    if (text.empty() || text == name) return std::nullopt;
    if (std::find(others.begin(), others.end(), text) != others.end()) return "Already exists";
    if (!PathUtil::validName(text, windowsStyle)) return folder ? "Invalid folder name" : "Invalid file name";
    return std::nullopt;
  };
  QCoro::Task<std::optional<std::string>> asking = shown->askForNewName(name, check);
  std::optional<std::string> chosen = co_await alive(std::move(asking));
  if (!chosen || chosen->empty() || *chosen == name) co_return;
  const int64_t id = JobID::of(window_).next(window_);
  QCoro::Task<> renaming = platformFFI(window_).ffiBind().sessionRenameFile(getSessionID_(), i32Arg(id, "actId"),
                                                                            entry->path, *chosen, !callerIsLocal);
  co_await alive(std::move(renaming));
}

QCoro::Task<std::optional<bool>> FileController::showRemoveDialog(std::string title, std::string content, bool showBox) {
  SessionView* shown = view();
  if (!shown) co_return std::nullopt;
  auto alive = guardSession(parent_);
  // Shared with the dialog, which can change it while this waits. The member supplies the initial
  // tick and takes over the result afterwards, so the choice carries on to the next prompt.
  auto forAll = std::make_shared<bool>(removeForAll);
  QCoro::Task<std::optional<bool>> asking =
      shown->askWhetherToRemove(std::move(title), std::move(content), showBox, forAll);
  std::optional<bool> answer = co_await alive(std::move(asking));
  removeForAll = *forAll;
  co_return answer;
}

void FileController::sendRemoveFile(const std::string& path, int64_t fileNum, int64_t jobId) {
  sendWithoutWaiting(platformFFI(window_).ffiBind().sessionRemoveFile(getSessionID_(), i32Arg(jobId, "actId"), path,
                                                                      i32Arg(fileNum, "fileNum"), !isLocal),
                     "remove file " + path);
}

QCoro::Task<> FileController::sendRemoveEmptyDir(std::string path, int64_t jobId) {
  auto alive = guardSession(parent_);
  // Runs from the end, since removing an entry shifts those behind it. This keeps goBack() from
  // leading into the directory about to go.
  for (size_t i = history.rowCount(); i-- > 0;) {
    if (history.row(i).find(path) != std::string::npos) history.removeAt(i);
  }
  QCoro::Task<> removing =
      platformFFI(window_).ffiBind().sessionRemoveAllEmptyDirs(getSessionID_(), i32Arg(jobId, "actId"), path, !isLocal);
  co_await alive(std::move(removing));
}

QCoro::Task<> FileController::removeAction(std::vector<EntryPtr> items, bool itemsAreLocal) {
  // Reset per action, not per entry: with several folders selected, a tick given for the first is
  // preset in the prompt of the next.
  removeForAll = false;
  if (itemsAreLocal != isLocal) {
    log("Failed to removeFile, wrong files");
    co_return;
  }
  auto alive = guardSession(parent_);
  // One entry at a time, so the prompts of two entries do not overlap.
  for (const EntryPtr& entry : items) {
    QCoro::Task<> removing = removeEntry(entry);
    co_await alive(std::move(removing));
  }
  engine::spawn([](FileController* self, engine::LifetimeGuard guard) -> QCoro::Task<> {
    co_await guard(self->refresh());
  }(this, alive));
}

QCoro::Task<> FileController::removeEntry(EntryPtr entry) {
  auto alive = guardSession(parent_);
  // Identifies the recursive listing only; the removal gets a job id of its own from the job
  // controller.
  const int64_t jobId = JobID::of(window_).next(window_);
  std::vector<EntryPtr> files;
  std::string title;
  if (entry->isFile()) {
    title = common::translate(window_, "Are you sure you want to delete this file?");
    files.push_back(entry);
  } else if (entry->isDirectory()) {
    title = common::translate(window_, "Not an empty directory");
    if (SessionView* shown = view()) shown->showWaiting("Waiting");
    FileDirectory listing;
    try {
      QCoro::Task<FileDirectory> reading = fileFetcher_.fetchDirectoryRecursiveToRemove(jobId, entry->path, isLocal);
      listing = co_await alive(std::move(reading));
    } catch (const std::exception& error) {
      if (SessionView* shown = view()) {
        shown->showMessageBox({.session = getSessionID_(), .type = "custom-error-nook-nocancel-hasclose",
                               .title = "Error", .text = error.what()});
      } else {
        warn(std::string("removeAction error msgbox failed: ") + error.what());
      }
      // Without a complete listing nothing of this entry is removed, and removeAction() goes on
      // with the next one.
      co_return;
    }
    if (listing.path.empty()) listing.path = entry->path;
    listing.format(isWindowsStyle());
    // Takes down the waiting notice before the question is asked.
    if (SessionView* shown = view()) shown->closeAllDialogs();
    if (listing.entries.empty()) {
      const int64_t dirJob = jobController_.addDeleteDirJob(*entry, !isLocal, 0);
      QCoro::Task<std::optional<bool>> asking = showRemoveDialog(
          common::translate(window_, "Are you sure you want to delete this empty directory?"), entry->name, false);
      std::optional<bool> answer = co_await alive(std::move(asking));
      // True only for an explicit yes. An empty answer, as when there is no view to ask in, counts
      // as no and closes the job.
      if (answer == true) {
        QCoro::Task<> removing = sendRemoveEmptyDir(entry->path, dirJob);
        co_await alive(std::move(removing));
      } else {
        jobController_.updateJobStatus(dirJob, std::nullopt, JobState::done);
      }
      co_return;
    }
    files = listing.entries;
  }
  QCoro::Task<> removing = removeFiles(entry, std::move(title), std::move(files));
  co_await alive(std::move(removing));
}

QCoro::Task<> FileController::removeFiles(EntryPtr entry, std::string title, std::vector<EntryPtr> files) {
  auto alive = guardSession(parent_);
  const bool folder = entry->isDirectory();
  const int64_t jobId = folder ? jobController_.addDeleteDirJob(*entry, !isLocal, static_cast<int64_t>(files.size()))
                               : jobController_.addDeleteFileJob(*entry, !isLocal);
  const size_t count = files.size();
  for (size_t i = 0; i < count; ++i) {
    try {
      // Counted from one: the first of 12 files shows "1/12". A single file gets no counter.
      const std::string counter = count < 2 ? "" : std::to_string(i + 1) + "/" + std::to_string(count);
      const std::string intro =
          folder ? common::translate(window_, "Are you sure you want to delete the file of this directory?") + "\n" : "";
      const std::string content = trim(intro + "\n\n" + files[i]->path);
      const std::string shownTitle = counter.empty() ? title : title + " (" + counter + ")";
      QCoro::Task<std::optional<bool>> asking = showRemoveDialog(shownTitle, content, folder);
      const std::optional<bool> answer = co_await alive(std::move(asking));
      if (answer == true) {
        QCoro::Task<> one = removeOne(entry, jobId, files, i);
        co_await alive(std::move(one));
      } else {
        // Declining moves the job on to this file's index without finishing it, and the loop asks
        // about the next file.
        jobController_.updateJobStatus(jobId, static_cast<int64_t>(i));
      }
      // With five files and a ticked yes at the second, i is 1 and files 2, 3 and 4 follow without
      // a prompt. A ticked no sends none of them and marks the job done at 5.
      if (removeForAll) {
        if (answer == true) {
          for (size_t j = i + 1; j < count; ++j) {
            QCoro::Task<> one = removeOne(entry, jobId, files, j);
            co_await alive(std::move(one));
          }
        } else {
          jobController_.updateJobStatus(jobId, static_cast<int64_t>(count), JobState::done);
        }
        co_return;
      }
    } catch (const std::exception& error) {
      warn(std::string("remove error: ") + error.what());
    }
  }
}

// Holds files by reference across an await, so it must be awaited by the caller that owns the
// vector and not be spawned.
QCoro::Task<> FileController::removeOne(EntryPtr entry, int64_t jobId, const std::vector<EntryPtr>& files,
                                        size_t index) {
  auto alive = guardSession(parent_);
  const size_t count = files.size();
  sendRemoveFile(files[index]->path, static_cast<int64_t>(index), jobId);
  QCoro::Task<nlohmann::json> waiting = jobController_.jobResultListener.start();
  const nlohmann::json result = co_await alive(std::move(waiting));
  // eventField() gives text, so a numeric and a textual file number both match. For three files
  // the result "2" marks the last one, and then the emptied directories can go.
  if (entry->isDirectory() && eventField(result, "file_num") == std::to_string(count - 1)) {
    QCoro::Task<> removing = sendRemoveEmptyDir(entry->path, jobId);
    co_await alive(std::move(removing));
  }
}

}  // namespace models
