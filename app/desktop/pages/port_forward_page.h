#pragma once
// PortForwardPage: one peer's tab of a port-forward window. It runs a port-forward session, shows the
// peer's stored tunnels with a row to add one and a remove button per tunnel, or in its RDP variant one
// fixed row that opens an RDP connection through the session. Under a tunnel whose connections fail (or that
// could not listen again) stands why, as the session last heard it.
#include <QWidget>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include "common/session_tab_page.h"
#include "desktop/pages/session_page_args.h"
#include "engine/lifetime_guard.h"
#include "engine/reactive.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace engine {
class Engine;
}
namespace common {
class DesktopTabController;
}

namespace desktop {

struct PortForwardPageArgs {
  std::string id;
  ConnectArgs connect;
  bool isRDP = false;
};

// The window arguments (and a "new_port_forward" call's) as page arguments.
PortForwardPageArgs portForwardPageArgs(const nlohmann::json& args);

struct PortForward {
  int localPort = 0;
  std::string remoteHost;
  int remotePort = 0;
  bool operator==(const PortForward&) const = default;
};

class PortForwardPage : public QWidget, public common::SessionTabPage {
 public:
  PortForwardPage(engine::Engine& window, PortForwardPageArgs args, std::weak_ptr<common::DesktopTabController> tabController);
  ~PortForwardPage() override;

  std::shared_ptr<models::FFI> ffi() const override { return ffi_; }
  const std::string& id() const { return args_.id; }
  bool isRDP() const { return args_.isRDP; }
  const std::vector<PortForward>& tunnels() const { return tunnels_; }
  // Reads the peer's stored tunnels and shows them.
  QCoro::Task<> refreshTunnelConfig();

 protected:
  void showEvent(QShowEvent*) override;

 private:
  QWidget* banner();
  QWidget* tunnelTable();
  QWidget* rdpTable();
  QWidget* addRow();
  QWidget* tunnelRow(const PortForward& tunnel, int index);
  void showTunnels();
  QCoro::Task<> add();
  // Under the add row, and in the log; the row keeps what was typed.
  void showAddFailure(int localPort, const std::exception& error);
  QCoro::Task<> remove(int localPort);

  engine::Engine& window_;
  engine::LifetimeGuard windowAlive_ = engine::guard(window_);
  PortForwardPageArgs args_;
  std::weak_ptr<common::DesktopTabController> tabController_;
  std::shared_ptr<models::FFI> ffi_;
  std::vector<PortForward> tunnels_;
  bool firstShown_ = false;
  QWidget* banner_ = nullptr;
  QLineEdit* localPort_ = nullptr;
  QLineEdit* remoteHost_ = nullptr;
  QLineEdit* remotePort_ = nullptr;
  QLabel* addError_ = nullptr;
  QVBoxLayout* rows_ = nullptr;
  std::vector<QWidget*> tunnelRows_;  // the tunnels' rows and the failures under them
  engine::Subscription failuresHeard_;
};

}  // namespace desktop
