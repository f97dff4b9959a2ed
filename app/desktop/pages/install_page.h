#pragma once
// The window of "--install": one fixed tab in the window's frame with the installation path, three install
// options, the agreement note and the buttons that install, run without installing or cancel.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "engine/reactive.h"
#include "utils/window_events.h"

namespace engine {
class Engine;
}
namespace common {
class DesktopTabController;
}

namespace desktop {

// The maker's privacy-policy page, the link of the agreement note.
inline constexpr const char* kPrivacyPolicyUrl = "https://norvane.com/privacy";

// The system's directory picker, per window: the chosen directory, none when cancelled.
struct DirectoryPicker {
  std::function<std::optional<QString>(QWidget* parent, const QString& start)> pick;
  DirectoryPicker();
};
DirectoryPicker& directoryPicker(engine::Engine& window);

class InstallPageBody : public QWidget, public utils::WindowListener {
 public:
  explicit InstallPageBody(engine::Engine& window);
  ~InstallPageBody() override;

  // " startmenu", " desktopicon", " printer" for the options set, in this order.
  static std::string optionsText(bool startMenu, bool desktopIcon, bool printer);

  QCoro::Task<> selectInstallPath();
  void install();
  void onWindowClose() override;

  engine::Observable<QString> path;
  engine::Observable<bool> startMenuShortcuts, desktopIcon, printer;
  engine::Observable<bool> inProgress{false};
  engine::Observable<bool> buttonsEnabled{true};

 private:
  void build();
  engine::Engine& window_;
  // The page can be deleted, or rebuilt by an observable, after its window is gone: then it leaves it be.
  QPointer<engine::Engine> windowAlive_;
};

// The page with its tab controller, registered in the window while the page lives.
class InstallPage : public QWidget {
 public:
  explicit InstallPage(engine::Engine& window);
  ~InstallPage() override;
  InstallPageBody* body() const { return body_; }

 private:
  engine::Engine& window_;
  QPointer<engine::Engine> windowAlive_;
  std::shared_ptr<common::DesktopTabController> controller_;
  InstallPageBody* body_;
};

}  // namespace desktop
