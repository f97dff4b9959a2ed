/*
 * Keeps the peer lists that the UI loads and changes them as calls come in. The single Stores
 * object is filled on first use, from the seed file and then from the recent peers kept in the
 * option store, unless setPeers filled it before. observePeerStores takes a call, edits the lists
 * and queues the matching event for the main stream, while peerStoreAnswer returns the favourites
 * at once. One non-recursive mutex guards all of it: the entry points lock it, and the helpers in
 * the unnamed namespace rely on that and must not lock it again.
 */
#include "libkestrio/peer_stores.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <set>

#include "libkestrio/ab_caches.h"
#include "libkestrio/core_state.h"
#include "libkestrio/core_worker.h"
#include "libkestrio/native_replies.h"
#include "libkestrio/option_store.h"
#include "libkestrio/simulated_peer.h"

namespace kestrio::standin {

namespace {

using Json = nlohmann::json;
constexpr const char* kSeedVariable = "NORVANE_STANDIN_PEERS";
constexpr const char* kMainStream = "main";

// All fields are read and written under mutex. recordRecent keeps the latest session at the front
// of recent; lan collects what discovery rounds have found so far, and discoverable is what a
// round finds.
struct Stores {
  std::mutex mutex;
  bool loaded = false;
  std::vector<Json> recent;
  std::vector<std::string> favorites;
  std::vector<Json> favoriteRecords;
  std::vector<Json> lan;
  std::vector<Json> discoverable;
  std::set<std::string> online;
};

Stores& stores() {
  static Stores instance;
  return instance;
}

// An entry that is no object, or whose id is missing or no string, yields the empty id.
std::string idOf(const Json& peer) { return peer.is_object() && peer.value("id", Json()).is_string() ? peer["id"].get<std::string>() : ""; }

std::vector<std::string> texts(const Json& list) {
  std::vector<std::string> out;
  if (!list.is_array()) return out;
  for (const Json& item : list) {
    if (item.is_string()) out.push_back(item.get<std::string>());
  }
  return out;
}

std::vector<Json> objects(const Json& list) {
  std::vector<Json> out;
  if (!list.is_array()) return out;
  for (const Json& item : list) {
    if (item.is_object()) out.push_back(item);
  }
  return out;
}

// {"recent": [peer...], "favorites": [peer...], "discovered": [peer...], "online": [id...],
//  "uiOptions": {key: text...}, "options": {key: text...}, "localOptions": {key: text...}}
void readSeedFile(Stores& s) {
  const char* path = std::getenv(kSeedVariable);
  if (!path || !*path) return;
  std::ifstream file(path);
  // Parsing without exceptions turns a missing or malformed file into a discarded value, which the
  // object check below catches.
  const Json seed = Json::parse(file, nullptr, false);
  if (!seed.is_object()) {
    std::cerr << "stand-in core: " << kSeedVariable << " names no readable JSON object\n";
    return;
  }
  s.recent = objects(seed.value("recent", Json::array()));
  s.favoriteRecords = objects(seed.value("favorites", Json::array()));
  for (const Json& peer : s.favoriteRecords) s.favorites.push_back(idOf(peer));
  s.discoverable = objects(seed.value("discovered", Json::array()));
  for (const std::string& id : texts(seed.value("online", Json::array()))) s.online.insert(id);
  seedAccountOptions(seed);
  // Held in a variable because items() only refers to its object: called on the temporary, it
  // would leave the loop walking a destroyed value.
  const Json uiOptions = seed.value("uiOptions", Json::object());
  for (const auto& [key, value] : uiOptions.items()) {
    if (value.is_string()) writeOption(OptionStore::LocalUi, key, value.get<std::string>());
  }
}

constexpr const char* kRecentKey = "peers";

// The recent peers of the record file, if it holds them.
std::optional<std::vector<Json>> keptRecent() {
  const std::string kept = readOption(OptionStore::RecentPeers, kRecentKey);
  // An empty or malformed text gives a discarded value and counts as nothing kept, so the seed's
  // recent peers stay. A stored "[]" is an array and replaces them with an empty list.
  const Json peers = Json::parse(kept, nullptr, false);
  if (!peers.is_array()) return std::nullopt;
  return objects(peers);
}

void keepRecent(const Stores& s) { writeOption(OptionStore::RecentPeers, kRecentKey, Json(s.recent).dump()); }

// Callers hold the lock.
Stores& loadedStores() {
  Stores& s = stores();
  if (!s.loaded) {
    // Set before the reading, so a missing or malformed seed file is not tried again at every
    // call.
    s.loaded = true;
    readSeedFile(s);
    if (auto kept = keptRecent()) s.recent = std::move(*kept);
  }
  return s;
}

// The peer as the recent list shows it, with the options stored for it now.
Json withStoredOptions(Json peer) {
  // peer is a copy: the record in the stores stays without these options, so each load shows their
  // present values.
  const std::string id = idOf(peer);
  const std::pair<const char*, const char*> fields[] = {
      {"alias", "alias"}, {"rdpPort", "rdp_port"}, {"rdpUsername", "rdp_username"}};
  for (const auto& [field, option] : fields) {
    const std::string value = readOption(OptionStore::Peer, option, id);
    if (!value.empty()) peer[field] = value;
  }
  if (readOption(OptionStore::Peer, "force-always-relay", id) == "Y") peer["forceAlwaysRelay"] = "true";
  return peer;
}

std::vector<Json> recentPeers(const Stores& s) {
  std::vector<Json> peers;
  for (const Json& peer : s.recent) peers.push_back(withStoredOptions(peer));
  return peers;
}

// A session to the peer opened: it goes first among the recent peers, keeping what was known of it, with
// who the peer tells it is (when a peer answers) as a live core records it from the peer's info.
void recordRecent(Stores& s, const std::string& id) {
  if (id.empty()) return;
  auto known = std::find_if(s.recent.begin(), s.recent.end(), [&](const Json& p) { return idOf(p) == id; });
  // Copied before the erase below, which invalidates known. With a, b, c stored, a session to b
  // leaves b, a, c.
  Json peer = known == s.recent.end() ? Json{{"id", id}} : *known;
  if (known != s.recent.end()) s.recent.erase(known);
  if (const std::optional<PeerSettings> answering = simulatedPeerSettings()) {
    // One record of the peer serves every list: a favourite shows what the peer said too.
    auto learn = [&](Json& record) {
      record["username"] = answering->username;
      record["hostname"] = answering->hostname;
      record["platform"] = answering->platform;
    };
    learn(peer);
    for (Json& favourite : s.favoriteRecords) {
      if (idOf(favourite) == id) learn(favourite);
    }
  }
  s.recent.insert(s.recent.begin(), std::move(peer));
  keepRecent(s);
}

std::string joinIds(const std::vector<Json>& peers) {
  std::string ids;
  for (const Json& peer : peers) ids += (ids.empty() ? "" : ",") + idOf(peer);
  return ids;
}

std::vector<Json> favoritePeers(const Stores& s) {
  std::vector<Json> peers;
  for (const std::string& id : s.favorites) {
    auto known = [&](const std::vector<Json>& list) {
      return std::find_if(list.begin(), list.end(), [&](const Json& p) { return idOf(p) == id; });
    };
    // A favourite's own record comes first, then its recent one; an id found in neither list still
    // shows, as a record holding just the id.
    if (auto it = known(s.favoriteRecords); it != s.favoriteRecords.end()) {
      peers.push_back(*it);
    } else if (auto r = known(s.recent); r != s.recent.end()) {
      peers.push_back(*r);
    } else {
      peers.push_back(Json{{"id", id}});
    }
  }
  return peers;
}

Json loadEvent(const char* name, const std::vector<Json>& peers) {
  // peers is JSON text inside the JSON event, so the receiver has to parse it a second time.
  return Json{{"name", name}, {"peers", Json(peers).dump()}, {"ids", joinIds(peers)}};
}

std::string argText(const RecordedCall& call, size_t index) {
  return index < call.args.size() && call.args[index].value.is_string() ? call.args[index].value.get<std::string>() : "";
}

void pushLater(Json event) {
  // The event becomes text here, under the caller's lock, so it shows the stores as they are now;
  // the streams are looked up when the task runs.
  runOnCoreThread([text = event.dump()] {
    for (int64_t port : CoreState::instance().streamsAt(kMainStream)) CoreState::instance().post(port, successMessage(text));
  });
}

void removeId(std::vector<Json>& list, const std::string& id) {
  std::erase_if(list, [&](const Json& peer) { return idOf(peer) == id; });
}

}  // namespace

// Locks the stores itself, so code that already holds the mutex has to call recentPeers instead.
std::vector<Json> recentPeerRecords() {
  std::lock_guard lock(stores().mutex);
  return recentPeers(loadedStores());
}

std::optional<Json> peerStoreAnswer(Op operation, const std::vector<RecordedArg>&) {
  if (operation != Op::main_get_fav) return std::nullopt;
  std::lock_guard lock(stores().mutex);
  return Json(loadedStores().favorites);
}

void observePeerStores(Op operation, const RecordedCall& call) {
  std::lock_guard lock(stores().mutex);
  Stores& s = loadedStores();
  switch (operation) {
    case Op::main_load_recent_peers:
      pushLater(loadEvent("load_recent_peers", recentPeers(s)));
      break;
    case Op::session_start:
    case Op::session_start_with_displays:
      // Argument 1 is taken as the peer's id; if it is absent or no string, recordRecent gets an
      // empty id and does nothing.
      recordRecent(s, argText(call, 1));
      break;
    case Op::main_load_fav_peers:
      pushLater(loadEvent("load_fav_peers", favoritePeers(s)));
      break;
    case Op::main_load_lan_peers:
      pushLater(loadEvent("load_lan_peers", s.lan));
      break;
    case Op::main_store_fav:
      // An argument that is no array empties the favourites. The favourite records stay, so an id
      // stored again later finds its record.
      if (!call.args.empty()) s.favorites = texts(call.args[0].value);
      break;
    case Op::main_remove_peer:
      removeId(s.recent, argText(call, 0));
      keepRecent(s);
      break;
    case Op::main_remove_discovered:
      removeId(s.lan, argText(call, 0));
      break;
    case Op::main_discover:
      for (const Json& peer : s.discoverable) {
        // Removing first keeps a peer found twice from being listed twice and moves it to the end:
        // with x, y listed, finding x again gives y, x.
        removeId(s.lan, idOf(peer));
        s.lan.push_back(peer);
      }
      // A round that found peers sends the list again, as the core does.
      if (!s.discoverable.empty()) pushLater(loadEvent("load_lan_peers", s.lan));
      break;
    case Op::query_onlines: {
      std::string onlines, offlines;
      for (const std::string& id : call.args.empty() ? std::vector<std::string>() : texts(call.args[0].value)) {
        // Ids keep the order of the question: asked for a, b, c with only b online, onlines is "b"
        // and offlines is "a,c".
        std::string& into = s.online.count(id) ? onlines : offlines;
        into += (into.empty() ? "" : ",") + id;
      }
      pushLater(Json{{"name", "callback_query_onlines"}, {"onlines", onlines}, {"offlines", offlines}});
      break;
    }
    default:
      break;
  }
}

void clearPeerStores() {
  std::lock_guard lock(stores().mutex);
  // Takes stores() and not loadedStores(), which would read the seed file just to empty the lists.
  // The kept recent peers are not erased here.
  Stores& s = stores();
  s.loaded = false;
  s.recent.clear();
  s.favorites.clear();
  s.favoriteRecords.clear();
  s.lan.clear();
  s.discoverable.clear();
  s.online.clear();
}

namespace control {

void setPeers(PeerSeed seed) {
  std::lock_guard lock(stores().mutex);
  Stores& s = stores();
  // Marks the stores as loaded, so that neither the seed file nor the kept recent peers replace
  // what the test set.
  s.loaded = true;
  s.recent = std::move(seed.recent);
  s.favorites = std::move(seed.favorites);
  s.favoriteRecords = std::move(seed.favoriteRecords);
  s.lan.clear();
  s.discoverable = std::move(seed.discovered);
  s.online = std::set<std::string>(seed.online.begin(), seed.online.end());
}

void setOnlinePeers(std::vector<std::string> ids) {
  std::lock_guard lock(stores().mutex);
  // Loads first: otherwise a later first use would add the seed's online ids to these.
  loadedStores().online = std::set<std::string>(ids.begin(), ids.end());
}

std::vector<std::string> storedFavorites() {
  std::lock_guard lock(stores().mutex);
  return loadedStores().favorites;
}

}  // namespace control
}  // namespace kestrio::standin
