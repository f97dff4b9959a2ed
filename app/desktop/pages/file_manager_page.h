#pragma once
// FileManagerPage: one peer's tab of the file-transfer window. It runs a file-transfer session, shows the
// local pane, the remote pane and the job list side by side (3 : 3 : 2), takes desktop drops on the remote
// pane as uploads, and closes the file model before the session when the tab goes.
#include <QWidget>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "common/session_tab_page.h"
#include "desktop/pages/session_page_args.h"
#include "engine/lifetime_guard.h"
#include "engine/reactive.h"

namespace engine {
class Engine;
}
namespace widgets {
class BlockableOverlayState;
}
namespace common {
class DesktopTabController;
}

namespace desktop {

class FileManagerView;
class JobListView;

struct FileManagerPageArgs {
  std::string id;
  ConnectArgs connect;
};

// The window arguments (and a "new_file_transfer" call's) as page arguments; throws on a wrong type.
FileManagerPageArgs fileManagerPageArgs(const nlohmann::json& args);

class FileManagerPage : public QWidget, public common::SessionTabPage {
 public:
  FileManagerPage(engine::Engine& window, FileManagerPageArgs args, std::weak_ptr<common::DesktopTabController> tabController);
  ~FileManagerPage() override;

  std::shared_ptr<models::FFI> ffi() const override { return ffi_; }
  const std::string& id() const { return args_.id; }
  FileManagerView* localView() const { return local_; }
  FileManagerView* remoteView() const { return remote_; }
  JobListView* jobList() const { return jobs_; }
  const std::string& wakelockKey() const { return wakelockKey_; }
  // Sends the dropped paths as uploads into the remote pane's folder; false when one cannot be read.
  bool handleDragDone(const QStringList& paths);

 protected:
  void showEvent(QShowEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void afterFirstFrame();

  engine::Engine& window_;
  engine::LifetimeGuard windowAlive_ = engine::guard(window_);
  FileManagerPageArgs args_;
  std::weak_ptr<common::DesktopTabController> tabController_;
  std::shared_ptr<models::FFI> ffi_;
  std::string wakelockKey_;
  std::shared_ptr<widgets::BlockableOverlayState> overlayState_;
  FileManagerView* local_ = nullptr;
  FileManagerView* remote_ = nullptr;
  JobListView* jobs_ = nullptr;
  bool firstShown_ = false;
  engine::Subscription connectingWatch_;  // ends the "Connecting..." box once the peer has answered
};

}  // namespace desktop
