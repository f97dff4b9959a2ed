#pragma once
// The address-book and group models that every session object builds, with the peer lists and the peer tab
// model. Until their own screens land they only hold the lists of their tabs; a reset empties them and the
// core's caches.
#include <QString>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "engine/reactive.h"
#include "models/peer_model.h"
#include "models/peer_tab_model.h"
#include "models/user_model.h"

namespace engine {
class Engine;
}

namespace models {

class AbModel : public engine::ChangeNotifier {
 public:
  explicit AbModel(engine::Engine& window);
  // Nothing to pull while nobody is signed in.
  QCoro::Task<> pullAb(bool force = true);
  // Forgets the books' peers and the core's address-book cache.
  QCoro::Task<> reset();
  const std::vector<std::string>& addressBooksCanWrite() const { return addressBooksCanWrite_; }
  engine::Observable<bool> currentAbLoading{false};
  // The personal address book's password hash of each peer.
  std::map<std::string, std::string> personalHashPasswords;
  void changePersonalHashPassword(const std::string& id, const std::string& hash) { personalHashPasswords[id] = hash; }
  // The current book's peers: none while no book is loaded.
  Peers::PeerList currentAbPeers = std::make_shared<std::vector<Peer>>();
  std::unique_ptr<Peers> peersModel;

 private:
  engine::Engine& window_;
  std::vector<std::string> addressBooksCanWrite_;
};

class GroupModel : public engine::ChangeNotifier {
 public:
  explicit GroupModel(engine::Engine& window);
  QCoro::Task<> pull(bool force = true);
  // Forgets the accessible devices and the core's group cache.
  QCoro::Task<> reset();
  engine::Observable<bool> loading{false};
  // The accessible devices; the tab's list is this very list.
  Peers::PeerList peers = std::make_shared<std::vector<Peer>>();
  std::unique_ptr<Peers> peersModel;

 private:
  engine::Engine& window_;
};

}  // namespace models
