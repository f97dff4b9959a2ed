/*
 * Builds a page around one peer session and takes that session down again. The constructor creates
 * and starts the session before the panes, because both panes and the job list work on controllers
 * that belong to the session's file model. The first show posts a step that puts up the waiting
 * box and reports the tab as selected. The destructor cannot wait, so it hands copies of what the
 * shutdown needs to a coroutine that outlives the page.
 */
#include "desktop/pages/file_manager_page.h"

#include <QApplication>
#include <QDebug>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMimeData>
#include <QUuid>

#include "common/common.h"
#include "common/desktop_tab_controller.h"
#include "common/dialog_manager.h"
#include "common/msg_box.h"
#include "common/widgets/overlay/overlay.h"
#include "common/widgets/session_widgets_view.h"
#include "desktop/pages/file_manager_view.h"
#include "desktop/pages/job_list_view.h"
#include "engine/engine.h"
#include "engine/ui_tasks.h"
#include "models/ffi_model.h"
#include "models/file_model.h"
#include "models/model.h"
#include "models/peer_info.h"
#include "models/wakelock_manager.h"

namespace desktop {

namespace {

std::string sessionTag(const std::string& id) { return "ft_" + id; }

// The page's end, after the page widget has gone: the file model stores the panes, then the session ends.
QCoro::Task<> disposeSession(engine::Engine& window, std::string id, std::shared_ptr<models::FFI> ffi,
                             std::string wakelockKey) {
  auto alive = engine::guard(window);
  co_await alive(ffi->fileModel->close());
  co_await alive(ffi->close());
  ffi->dialogManager().dismissAll();
  models::WakelockManager::disable(window, wakelockKey);
  // Both closes above can suspend, and meanwhile a new page for the same peer may register its own
  // session under the same tag. The entry then belongs to the newer session and must stay, so it
  // is removed only when it is still this session's or already absent.
  if (auto registered = window.registry().find<models::FFI>(sessionTag(id)); registered && registered != ffi) co_return;
  window.registry().remove<models::FFI>(sessionTag(id));
}

}  // namespace

FileManagerPageArgs fileManagerPageArgs(const nlohmann::json& args) {
  FileManagerPageArgs page;
  // A missing id throws here, and so does one that is not a string; callers have to catch.
  page.id = args.at("id").get<std::string>();
  page.connect = connectArgsOf(args);
  page.connect.connToken = optionalOf<std::string>(args, "connToken");
  return page;
}

FileManagerPage::FileManagerPage(engine::Engine& window, FileManagerPageArgs args,
                                 std::weak_ptr<common::DesktopTabController> tabController)
    : window_(window), args_(std::move(args)), tabController_(std::move(tabController)) {
  setObjectName("fileManagerPage");
  // A random key for each page, handed to disposeSession later. A key made from the peer id would
  // be shared by an old page that is still closing and a new one for the same peer.
  wakelockKey_ = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
  ffi_ = models::FFI::create(window_);
  widgets::installSessionWidgets(ffi_);
  models::StartOptions options;
  applyConnectArgs(args_.connect, options);
  options.isFileTransfer = true;
  ffi_->start(args_.id, options);
  window_.registry().put<models::FFI>(ffi_, sessionTag(args_.id));
  models::WakelockManager::enable(window_, wakelockKey_);
  qInfo().noquote() << "File manager page init success with id" << QString::fromStdString(args_.id);
  overlayState_ = std::make_shared<widgets::BlockableOverlayState>(window_);
  ffi_->dialogManager().setOverlayState(*overlayState_);

  auto body = new QWidget;
  auto row = new QHBoxLayout(body);
  row->setContentsMargins(0, 0, 0, 0);
  models::FileModel& files = *ffi_->fileModel;
  local_ = new FileManagerView(window_, *files.localController, ffi_);
  remote_ = new FileManagerView(window_, *files.remoteController, ffi_);
  jobs_ = new JobListView(window_, *files.jobController);
  for (FileManagerView* pane : {local_, remote_}) {
    pane->setAcceptDrops(true);
    pane->installEventFilter(this);
  }
  row->addWidget(local_, 3);
  row->addWidget(remote_, 3);
  row->addWidget(jobs_, 2);
  auto layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new widgets::BlockableOverlay(body, overlayState_));
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) jobs_->refresh();
  });
}

FileManagerPage::~FileManagerPage() {
  // disposeSession works on the window, so nothing is spawned once that is gone. The id, session
  // and key go by value, since the page's members are destroyed while the coroutine may still be
  // waiting.
  if (!windowAlive_) return;
  engine::spawn(disposeSession(window_, args_.id, ffi_, wakelockKey_));
}

void FileManagerPage::showEvent(QShowEvent*) {
  // A hidden tab gets another show event each time it returns, but the waiting box and the
  // selection report belong to the first one only.
  if (firstShown_) return;
  firstShown_ = true;
  engine::post(this, [this] { afterFirstFrame(); });
}

void FileManagerPage::afterFirstFrame() {
  engine::Engine* w = &window_;
  // The peer may answer before the first frame, or while its answer is handled: the box waits only until then.
  engine::Observable<bool>& received = ffi_->ffiModel->pi->infoReceived;
  if (!received.get()) {
    const std::string tag =
        ffi_->dialogManager().showLoading(common::translate(window_, "Connecting..."), [w] { common::closeConnection(*w); });
    connectingWatch_ = received.listen([this, tag] {
      if (ffi_->ffiModel->pi->infoReceived.get()) ffi_->dialogManager().dismissByTag(tag);
    });
  }
  if (auto controller = tabController_.lock(); controller && controller->onSelected) controller->onSelected(args_.id);
}

bool FileManagerPage::handleDragDone(const QStringList& paths) {
  models::FileModel& files = *ffi_->fileModel;
  models::SelectedItems items(true);
  // Every path is checked before anything is sent: with three paths of which the second does not
  // exist, the first is not uploaded either.
  for (const QString& path : paths) {
    const QFileInfo info(path);
    if (!info.exists()) {
      qWarning().noquote() << "drop abandoned, cannot read" << path;
      return false;
    }
    auto entry = std::make_shared<models::Entry>();
    entry->entryType = 4;
    entry->path = path.toStdString();
    entry->name = path.section('/', -1).toStdString();
    entry->size = info.isDir() ? 0 : info.size();
    items.add(entry);
  }
  files.localController->sendFiles(items, files.remoteController->directoryData());
  return true;
}

bool FileManagerPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched != local_ && watched != remote_) return false;
  if (event->type() == QEvent::DragEnter) {
    auto drag = static_cast<QDragEnterEvent*>(event);
    if (drag->mimeData()->hasUrls()) drag->acceptProposedAction();
    return true;
  }
  if (event->type() == QEvent::Drop) {
    auto drop = static_cast<QDropEvent*>(event);
    // Only the remote pane turns a drop into uploads. The local pane consumes it without sending,
    // and links that are not local files are left out of the list.
    if (watched == remote_) {
      QStringList paths;
      for (const QUrl& url : drop->mimeData()->urls()) {
        if (url.isLocalFile()) paths << url.toLocalFile();
      }
      handleDragDone(paths);
    }
    drop->acceptProposedAction();
    return true;
  }
  return false;
}

}  // namespace desktop
