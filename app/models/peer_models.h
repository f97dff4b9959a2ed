#pragma once
// The account, address-book and group models that every session object builds, with the peer lists and
// the peer tab model. The account side comes with its own screens: until then nobody is signed in, and
// the address book and the groups only hold the lists of their tabs.
#include <QString>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "engine/reactive.h"
#include "models/peer_model.h"
#include "models/peer_tab_model.h"

namespace engine {
class Engine;
}

namespace models {

// The signed-in account; signed out until the account screens fill it.
class UserModel : public engine::ChangeNotifier {
 public:
  engine::Observable<std::string> userName;
  engine::Observable<std::string> displayName;
  // A "data:image/" text or a web address.
  engine::Observable<std::string> avatar;
  bool isLogin() const { return !userName.get().empty(); }
  // The display name, or the user name when there is none.
  std::string displayNameOrUserName() const {
    const std::string& name = displayName.get();
    return name.empty() ? userName.get() : name;
  }
  // The user name alone when it is the shown name, else "<display name> (@<user name>)".
  std::string accountLabelWithHandle() const {
    const std::string shown = displayNameOrUserName();
    return shown == userName.get() ? shown : shown + " (@" + userName.get() + ")";
  }
  // Signs out at the given account server (the one the account signed in at).
  void logOut(const std::string& apiServer) {
    loggedOutAt = apiServer;
    userName.set("");
    notifyListeners();
  }
  // The account server of the latest sign-out.
  std::string loggedOutAt;
};

class AbModel : public engine::ChangeNotifier {
 public:
  explicit AbModel(engine::Engine& window);
  // Nothing to pull while nobody is signed in.
  QCoro::Task<> pullAb(bool force = true);
  const std::vector<std::string>& addressBooksCanWrite() const { return addressBooksCanWrite_; }
  engine::Observable<bool> currentAbLoading{false};
  // The personal address book's password hash of each peer.
  std::map<std::string, std::string> personalHashPasswords;
  void changePersonalHashPassword(const std::string& id, const std::string& hash) { personalHashPasswords[id] = hash; }
  // The current book's peers: none while no book is loaded.
  Peers::PeerList currentAbPeers = std::make_shared<std::vector<Peer>>();
  std::unique_ptr<Peers> peersModel;

 private:
  std::vector<std::string> addressBooksCanWrite_;
};

class GroupModel : public engine::ChangeNotifier {
 public:
  explicit GroupModel(engine::Engine& window);
  QCoro::Task<> pull(bool force = true);
  engine::Observable<bool> loading{false};
  // The accessible devices; the tab's list is this very list.
  Peers::PeerList peers = std::make_shared<std::vector<Peer>>();
  std::unique_ptr<Peers> peersModel;
};

}  // namespace models
