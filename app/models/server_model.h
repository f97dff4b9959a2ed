#pragma once
// The host side of this computer as the UI sees it: the rendezvous status, the one-time password and the
// password settings, and, in the connection-manager window, the incoming connections with one tab each.
// Every session object builds one; the window-wide one is the one the main and connection-manager windows use.
#include <QObject>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include "common/desktop_tab_controller.h"
#include "common/formatter/id_text_input.h"
#include "common/timers.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/reactive.h"

namespace engine {
class Engine;
}

namespace models {

class FFI;

enum class ClientType { remote, file, camera, portForward, terminal };

// One incoming connection, named after the keys of its JSON form.
struct Client {
  int id = 0;
  bool authorized = false;
  bool isFileTransfer = false;
  bool isViewCamera = false;
  bool isTerminal = false;
  std::string portForward;
  std::string name;
  std::string avatar;
  std::string peerId;
  bool keyboard = false;
  bool clipboard = false;
  bool audio = false;
  bool file = false;
  bool restart = false;
  bool recording = false;
  bool blockInput = false;
  bool privacyMode = false;
  bool disconnected = false;
  bool fromSwitch = false;
  bool inVoiceCall = false;
  bool incomingVoiceCall = false;
  // Unread chat messages and file-log entries: the tab's badge.
  engine::Observable<int> unreadChatCount{0};

  // Throws nlohmann::json::exception for a missing required key or a value of the wrong type.
  static std::shared_ptr<Client> fromJson(const nlohmann::json& json);
  nlohmann::ordered_json toJson() const;
  ClientType type() const;
};

namespace server_model {
// "LOGIN" and the connection id.
std::string getLoginDialogTag(int id);
}  // namespace server_model

class ServerModel : public engine::ChangeNotifier {
 public:
  ServerModel(engine::Engine& window, std::weak_ptr<FFI> parent);
  ~ServerModel() override;

  bool serviceStarted = false;
  bool showElevation = false;
  bool hideCm = false;
  int connectStatusNum = 0;
  std::string storedVerificationMethod;
  std::string storedTemporaryPasswordLength;
  std::string approveMode;
  bool allowNumericOneTimePassword = false;
  int idleRounds = 0;
  // This computer's ID as shown, and the one-time password as shown (or "-").
  const std::shared_ptr<common::IDTextEditingController> serverId;
  const std::shared_ptr<common::TextController> passwordField;
  const std::shared_ptr<common::DesktopTabController> tabController;
  std::vector<std::shared_ptr<Client>> clients;
  std::unique_ptr<common::OneShotTimer> cmHiddenTimer;

  // "use-temporary-password", "use-permanent-password" or "use-both-passwords" (for any other stored text).
  std::string verificationMethod() const;
  // "6", "8" or "10"; "6" for any other stored text.
  std::string temporaryPasswordLength() const;
  // Read inside a view's builder: the view rebuilds when the model notifies.
  const ServerModel& watched() const {
    reportRead();
    return *this;
  }
  // Destroyed with the model: views of it end with it.
  QObject* lifetime() { return &timers_; }
  // Whether the 500 ms poll still runs (it stops once the owning session is closed).
  bool polling() const { return static_cast<bool>(pollTimer_); }

  QCoro::Task<> startService();
  QCoro::Task<> updateClientState();
  void addConnection(const nlohmann::json& event);
  void onClientRemove(const nlohmann::json& event);
  void updateVoiceCallState(const nlohmann::json& event);
  void setShowElevation(bool show);
  void jumpTo(int id);
  QCoro::Task<> sendLoginResponse(std::shared_ptr<Client> client, bool res);
  QCoro::Task<> closeAll();
  QCoro::Task<> fetchID();
  QCoro::Task<> updatePasswordModel();
  QCoro::Task<> setApproveMode(std::string mode);
  QCoro::Task<> setVerificationMethod(std::string method);
  QCoro::Task<> setTemporaryPasswordLength(std::string length);
  QCoro::Task<> switchAllowNumericOneTimePassword();
  // One tick of the 500 ms poll.
  QCoro::Task<> poll();

 private:
  void addTab(const std::shared_ptr<Client>& client);
  int indexOf(int id) const;
  void removeAt(int index);
  bool inCmWindow() const;
  QCoro::Task<> onPollTick();
  // Polls once the core's options are synced.
  QCoro::Task<> pollOnceSynced();

  engine::Engine& window_;
  engine::LifetimeGuard windowAlive_ = engine::guard(window_);  // false once the window has gone
  std::weak_ptr<FFI> parent_;
  QObject timers_;
  std::shared_ptr<engine::PeriodicTimer> pollTimer_;
  // Counts the answers this window gave its clients and the client events it heard: a list read before one
  // is out of date.
  uint64_t clientChanges_ = 0;
};


}  // namespace models
