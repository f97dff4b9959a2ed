#pragma once
// TerminalPage: one terminal tab. It takes the peer's shared terminal session, makes the model of its
// terminal id and shows the emulator's view filling the tab; the view takes the keyboard when its tab is
// selected, once the emulator has a size. The first page of a peer waits behind "Connecting..." for the
// session; a later one opens its terminal at once. A right click copies the selection, or pastes.
#include <QMargins>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/session_tab_page.h"
#include "engine/lifetime_guard.h"
#include "engine/reactive.h"

namespace engine {
class Engine;
}

namespace models {
class TerminalModel;
}

namespace terminal {
class TerminalView;
struct CellPosition;
}  // namespace terminal

namespace widgets {
class BlockableOverlayState;
}
namespace common {
class DesktopTabController;
}

namespace desktop {

struct TerminalPageArgs {
  std::string id;  // the peer
  std::optional<std::string> password;
  std::optional<bool> forceRelay;
  std::optional<bool> isSharedPassword;
  std::optional<std::string> connToken;
  int64_t terminalId = 1;
};

// The peer id, "_" and the terminal id.
std::string terminalTabKey(const std::string& peerId, int64_t terminalId);

// Left and right 5; above and below the height's rest after whole rows, shared (2 each when it cannot tell).
QMargins terminalPadding(double height, std::optional<double> cellHeight);

class TerminalPage : public QWidget, public common::SessionTabPage {
 public:
  TerminalPage(engine::Engine& window, TerminalPageArgs args, std::shared_ptr<common::DesktopTabController> controller);
  ~TerminalPage() override;

  std::shared_ptr<models::FFI> ffi() const override { return ffi_; }
  const TerminalPageArgs& args() const { return args_; }
  const std::string& tabKey() const { return tabKey_; }
  models::TerminalModel& model() const { return *model_; }
  terminal::TerminalView* view() const { return view_; }
  std::optional<double> cellHeight() const { return cellHeight_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void afterFirstFrame();
  void onViewResized(int columns, int rows);
  void onTabStateChanged();
  void focusStep();
  bool isSelectedTab() const;
  void onSecondaryClick();
  void updatePadding();

  engine::Engine& window_;
  engine::LifetimeGuard windowAlive_;
  TerminalPageArgs args_;
  std::string tabKey_;
  std::weak_ptr<common::DesktopTabController> controller_;
  std::shared_ptr<models::FFI> ffi_;
  std::shared_ptr<models::TerminalModel> model_;
  terminal::TerminalView* view_ = nullptr;
  std::optional<double> cellHeight_;
  bool focusEnabled_ = false;
  engine::Subscription tabState_;
  engine::Subscription modelState_;
  std::shared_ptr<widgets::BlockableOverlayState> overlayState_;
};

}  // namespace desktop
