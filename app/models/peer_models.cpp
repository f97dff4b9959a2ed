/*
 * Holds the peer vectors of the address-book and group tabs and hands each to a Peers list through
 * a provider, which reads the owner's current pointer at every load event. A reset swaps in a new
 * empty vector and notifies before it awaits the clearing of the core's cache.
 */
#include "models/peer_models.h"

#include "engine/lifetime_guard.h"
#include "models/platform_model.h"

namespace models {

// Peers already calls the provider while being constructed: currentAbPeers is declared before
// peersModel and so exists by then, but window_ is not yet bound, hence the parameter.
AbModel::AbModel(engine::Engine& window)
    : peersModel(std::make_unique<Peers>(window, [this] { return currentAbPeers; }, "load_address_book_peers", "address book peer")),
      window_(window) {}

QCoro::Task<> AbModel::pullAb(bool) { co_return; }

QCoro::Task<> AbModel::reset() {
  auto alive = engine::guard(window_);
  engine::Engine* w = &window_;
  currentAbPeers = std::make_shared<std::vector<Peer>>();
  personalHashPasswords.clear();
  notifyListeners();
  co_await alive(platformFFI(*w).ffiBind().mainClearAb());
}

GroupModel::GroupModel(engine::Engine& window)
    : peersModel(std::make_unique<Peers>(window, [this] { return peers; }, "load_group_peers", "group peer")), window_(window) {}

QCoro::Task<> GroupModel::pull(bool) { co_return; }

QCoro::Task<> GroupModel::reset() {
  auto alive = engine::guard(window_);
  engine::Engine* w = &window_;
  peers = std::make_shared<std::vector<Peer>>();
  notifyListeners();
  co_await alive(platformFFI(*w).ffiBind().mainClearGroup());
}

}  // namespace models
