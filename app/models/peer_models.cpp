#include "models/peer_models.h"

namespace models {

AbModel::AbModel(engine::Engine& window)
    : peersModel(std::make_unique<Peers>(window, [this] { return currentAbPeers; }, "load_address_book_peers", "address book peer")) {}

QCoro::Task<> AbModel::pullAb(bool) { co_return; }

GroupModel::GroupModel(engine::Engine& window)
    : peersModel(std::make_unique<Peers>(window, [this] { return peers; }, "load_group_peers", "group peer")) {}

QCoro::Task<> GroupModel::pull(bool) { co_return; }

}  // namespace models
