#pragma once
// The account, address-book, group and peer-list models that every session object builds; their behaviour
// comes with the peers and account screens.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/reactive.h"

namespace engine {
class Engine;
}

namespace models {

// The signed-in account; signed out until the account screens fill it.
class UserModel : public engine::ChangeNotifier {
 public:
  engine::Observable<std::string> userName;
  // Signs out at the given account server (the one the account signed in at).
  void logOut(const std::string& apiServer) {
    loggedOutAt = apiServer;
    userName.set("");
    notifyListeners();
  }
  // The account server of the latest sign-out.
  std::string loggedOutAt;
};
class PeerTabModel : public engine::ChangeNotifier {};
class AbModel : public engine::ChangeNotifier {
 public:
  // The personal address book's password hash of each peer.
  std::map<std::string, std::string> personalHashPasswords;
  void changePersonalHashPassword(const std::string& id, const std::string& hash) {
    personalHashPasswords[id] = hash;
  }
};
class GroupModel : public engine::ChangeNotifier {};

struct Peer {
  std::string id;
  std::string username;
  std::string hostname;
  std::string platform;
  std::string alias;
};

// A change-notifying peer list fed by the window's global events.
class Peers : public engine::ChangeNotifier {
 public:
  using InitPeers = std::function<std::vector<Peer>()>;
  // Registers the handlers of "callback_query_onlines" and loadEvent under name; a name already taken in
  // the window keeps its first handler.
  Peers(engine::Engine& window, InitPeers getInitPeers, std::string loadEvent, std::string name);

  const std::string loadEvent;
  const std::string name;
  std::vector<Peer> peers;
  // Whether each registration took.
  bool registeredOnlines = false;
  bool registeredLoad = false;

 private:
  InitPeers getInitPeers_;
};

}  // namespace models
