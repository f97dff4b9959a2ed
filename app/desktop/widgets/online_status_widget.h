#pragma once
// The status bar: whether the background service runs and whether the core reaches the rendezvous server.
// It polls the core every second and publishes the service status and the video connection count.
#include <QColor>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "common/timers.h"
#include "consts/consts.h"
#include "engine/reactive.h"

namespace engine {
class Engine;
}

namespace desktop {

// 0 connecting, -1 and any other value not ready, 1 ready.
consts::SvcStatus svcStatusOf(int statusNum);

struct ConnStatusRow {
  QColor dot;
  std::string text;  // a translation key
};
// A stopped service wins over the connection status.
ConnStatusRow connStatusRow(bool serviceStopped, consts::SvcStatus status);
bool showsSetupServerLink(bool serviceStopped, consts::SvcStatus status, bool usingPublicServer);

inline constexpr const char* kPublicServerGuide = "https://norvane.example/self-host";

class OnlineStatusWidget : public QWidget {
 public:
  // Needs the "stop-service" flag the home page registers.
  OnlineStatusWidget(engine::Engine& window, std::function<void()> onStatusChanged = nullptr, QWidget* parent = nullptr);

  // One poll of the core.
  QCoro::Task<> updateStatus();

 private:
  engine::Engine& window_;
  std::shared_ptr<engine::Observable<bool>> serviceStopped_;
  engine::Observable<bool> usingPublicServer_{true};
  std::shared_ptr<engine::PeriodicTimer> statusTimer_;
};

}  // namespace desktop
