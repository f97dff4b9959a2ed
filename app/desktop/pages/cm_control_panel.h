#pragma once
// The bottom of a client card: answering a login request (accept, accept and elevate, cancel), handling a
// running connection (voice call, switching sides back, elevation, disconnect) and dismissing an ended one.
// Every button acts through the click guard; the core calls are not awaited.
#include <QPoint>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace engine {
class Engine;
class ReactiveView;
}  // namespace engine
namespace models {
struct Client;
class ServerModel;
}

namespace desktop {

// What the panel's buttons do to their client. It holds only what outlives the panel (the window, its model and
// the client), so an action the click guard runs after a reload rebuilt the panel still reaches the client.
struct CmClientActions {
  engine::Engine* window;
  models::ServerModel* model;
  std::shared_ptr<models::Client> client;

  void accept() const;
  void elevate() const;
  void disconnect() const;
  void switchBack() const;
  void voiceCall(bool accept) const;
  void closeVoiceCall() const;
  void close() const;
};

class CmControlPanel : public QWidget {
 public:
  using Actions = std::map<std::string, std::function<void()>>;
  using TapActions = std::map<std::string, std::function<void(QPoint)>>;
  CmControlPanel(engine::Engine& window, models::ServerModel& model, std::shared_ptr<models::Client> client);

  // The core can elevate, the host offers it, and the client is a remote desktop.
  bool elevationOffered() const;
  // With approve mode "password" only the peer's password approves a login.
  bool clickApprovalAllowed() const;
  // The voice call's input devices in a menu at the press position (global), or a message box without any.
  void showAudioInputMenu(QPoint at);

 private:
  engine::Engine& window_;
  models::ServerModel& model_;
  Actions actions_;      // the click actions of the last build, by button
  TapActions tapDowns_;  // the press actions of the last build, by button
  std::shared_ptr<models::Client> client_;
  CmClientActions act_;
};

}  // namespace desktop
