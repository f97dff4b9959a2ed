#pragma once
// RelativeMouseModeHint: the remote tab bar's reminder, while the selected tab's session is in relative mouse
// mode, of how to leave it. It shows nothing (a box of size 0) otherwise.
#include <QWidget>
#include <memory>
#include <vector>

#include "engine/reactive.h"

namespace engine {
class Engine;
}
namespace common {
class DesktopTabController;
}

namespace desktop {

class RelativeMouseModeHint : public QWidget {
 public:
  RelativeMouseModeHint(engine::Engine& window, std::shared_ptr<common::DesktopTabController> controller,
                        QWidget* parent = nullptr);

  bool shown() const { return label_ != nullptr; }

 private:
  void rebuild();
  bool selectedPeerIsRelative() const;

  engine::Engine& window_;
  std::weak_ptr<common::DesktopTabController> controller_;
  QWidget* label_ = nullptr;
  std::vector<engine::Subscription> watches_;
};

}  // namespace desktop
