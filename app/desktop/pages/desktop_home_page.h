#pragma once
// The Home tab: on the left this computer's ID, one-time password, tips and at most one card; on the right
// the connection page. It also runs the main window's 1 s refresh and guards itself against a controlling
// peer's pointer.
#include <QLineEdit>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include <qcoro/qcorotask.h>

#include "common/remote_block.h"
#include "common/timers.h"
#include "desktop/pages/home_cards.h"
#include "engine/reactive.h"

namespace engine {
class Engine;
}

namespace desktop {

// A read-only, borderless field that runs its action on a double click.
class CopyField : public QLineEdit {
 public:
  explicit CopyField(QWidget* parent = nullptr);
  std::function<void()> onDoubleClick;

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
};

class DesktopHomePage : public QWidget {
 public:
  explicit DesktopHomePage(engine::Engine& window, QWidget* parent = nullptr);
  ~DesktopHomePage() override;

  // One pass of the 1 s refresh.
  QCoro::Task<> refresh();
  // The card rules' inputs as they stand now.
  HomeCardInputs cardInputs() const;
  const common::RemoteBlock& remoteBlocked() const { return remoteBlocked_; }

 private:
  QWidget* buildLeftPane();
  QWidget* buildPresetPasswordWarning();
  QWidget* loadPowered();
  QWidget* buildTip();
  QWidget* buildIDBoard();
  QWidget* buildPasswordBoard();
  QWidget* buildHelpCardArea();
  QWidget* buildInstallCard(const HomeCard& card);
  QWidget* buildPluginEntry(QWidget* parent);
  void runCardAction(const HomeCard& card);
  void updateWindowSize();
  void rebuild() { revision_.set(revision_.get() + 1); }

  engine::Engine& window_;
  const bool incomingOnly_;
  const bool outgoingOnly_;
  std::string lastServiceError_;
  std::shared_ptr<engine::Observable<bool>> serviceStopped_ = std::make_shared<engine::Observable<bool>>(false);
  bool recheckScreenRecording_ = false;
  bool recheckAccessibility_ = false;
  bool recheckInputMonitoring_ = false;
  bool updateCardClosed_ = false;
  common::RemoteBlock remoteBlocked_ = std::make_shared<engine::Observable<bool>>(false);
  engine::Observable<int> revision_{0};
  std::shared_ptr<engine::PeriodicTimer> refreshTimer_;
};

}  // namespace desktop
