#pragma once
// The stand-in core's stored peers: recent sessions, favourites (ids in stored order), discovered peers,
// the peers a discovery round finds, and which peers answer online queries. A manual run fills them
// from the JSON file that NORVANE_STANDIN_PEERS names; tests set them through control::setPeers. A session's
// start puts its peer first among the recent ones, which are kept in the core's record file.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "libkestrio/operation_ids.gen.h"
#include "libkestrio/test_control.h"

namespace kestrio::standin {

// The answer of an operation that reads the stores, if it is one.
std::optional<nlohmann::json> peerStoreAnswer(Op operation, const std::vector<RecordedArg>& args);
// Called with every async and stream call once it is answered: changes the stores and pushes the load events.
void observePeerStores(Op operation, const RecordedCall& call);
// Empty again; the seed file is read anew at the next use (control::reset).
void clearPeerStores();
// The recent peers as the recent list shows them.
std::vector<nlohmann::json> recentPeerRecords();

namespace control {

// Peer objects as the UI reads them; favourites by id, in order, taken from the records of all lists.
struct PeerSeed {
  std::vector<nlohmann::json> recent;
  std::vector<std::string> favorites;
  std::vector<nlohmann::json> discovered;  // found by the next main_discover
  std::vector<nlohmann::json> favoriteRecords;  // records of favourites that are not recent sessions
  std::vector<std::string> online;
};
void setPeers(PeerSeed seed);
void setOnlinePeers(std::vector<std::string> ids);
// The stored favourite ids.
std::vector<std::string> storedFavorites();

}  // namespace control
}  // namespace kestrio::standin
