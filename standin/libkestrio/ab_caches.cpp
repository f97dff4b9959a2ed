/*
 * Answers the address-book and group operations from two texts held in memory, and the recent-peer
 * ones from the stored peer records. The texts are read from the record file on first use and
 * queued for writing after each change. One mutex guards this state: the functions that answer or
 * change it take the lock, and their helpers count on it being held. In memory the password hashes
 * are unsealed; they are sealed on the way to the file and opened on the way back.
 */
#include "libkestrio/ab_caches.h"

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "config/paths.h"
#include "config/record_file.h"
#include "config/sealed_value.h"
#include "config/toml_writer.h"
#include "libkestrio/option_store.h"
#include "libkestrio/peer_stores.h"
#include "libkestrio/record_writer.h"

namespace kestrio::standin {

namespace config = tov_common::config;

namespace {

using Json = nlohmann::json;

constexpr const char* kFileSuffix = "_ab_cache";

struct Caches {
  std::string ab;
  std::string group;
};

struct State {
  std::mutex mutex;
  bool loaded = false;
  Caches caches;
  std::map<std::string, std::string> reported;  // id -> record text at the previous new-peer call
};

State& state() {
  static State instance;
  return instance;
}

// Each "hash" of the cached books' peers through seal (on the way out) or open (on the way in).
std::string withHashes(const std::string& text, bool seal) {
  // With exceptions off, bad JSON gives a discarded value, which the shape test below turns away:
  // such a text comes back as it was. A text that passes is dumped anew, so its spacing may
  // change.
  Json cache = Json::parse(text, nullptr, false);
  if (!cache.is_object() || !cache.contains("ab_entries") || !cache["ab_entries"].is_array()) return text;
  for (Json& entry : cache["ab_entries"]) {
    if (!entry.is_object() || !entry.contains("peers") || !entry["peers"].is_array()) continue;
    for (Json& peer : entry["peers"]) {
      if (!peer.is_object() || !peer.contains("hash") || !peer["hash"].is_string()) continue;
      const std::string hash = peer["hash"].get<std::string>();
      if (hash.empty()) continue;
      peer["hash"] = seal ? config::encrypt_stored_value(hash, config::kSecretLengthLimit)
                          : config::decrypt_stored_value(hash, config::kSealedMarker).text;
    }
  }
  return cache.dump();
}

std::optional<Caches> cachesFromToml(const toml::table& file) {
  Caches caches;
  caches.ab = withHashes(file["ab"].value_or(std::string()), false);
  // Passed through as it is: the sealing of hashes concerns the address book alone.
  caches.group = file["group"].value_or(std::string());
  return caches;
}

std::string cachesToToml(const Caches& caches) {
  return "ab = " + config::toml_string(withHashes(caches.ab, true)) + "\ngroup = " + config::toml_string(caches.group) + "\n";
}

// Callers hold the lock.
Caches& loaded() {
  State& s = state();
  if (!s.loaded) {
    s.loaded = true;
    s.caches = config::load_record_file<Caches>(kFileSuffix, cachesFromToml);
  }
  return s.caches;
}

// Callers hold the lock. The file is written on the writer thread, so that neither a caller nor the answers of
// other calls wait for the disk.
void store() {
  // The lambda takes its own copy, so the writer thread needs no lock and later changes do not
  // reach this write.
  writeRecordLater(kFileSuffix, [caches = state().caches] {
    config::store_record_file<Caches>(kFileSuffix, caches, cachesToToml);
  });
}

std::string argText(const std::vector<RecordedArg>& args, size_t index) {
  return index < args.size() && args[index].value.is_string() ? args[index].value.get<std::string>() : "";
}

std::string idOf(const Json& peer) {
  return peer.is_object() && peer.value("id", Json()).is_string() ? peer["id"].get<std::string>() : "";
}

Json recentForFilter(const std::string& filter) {
  const Json ids = Json::parse(filter, nullptr, false);
  Json out = Json::array();
  for (const Json& peer : recentPeerRecords()) {
    // A filter that is no array, or an empty one, asks for all: "" and [] give the full list,
    // ["7"] just the peers with id 7.
    const bool wanted = !ids.is_array() || ids.empty() || std::find(ids.begin(), ids.end(), Json(idOf(peer))) != ids.end();
    if (wanted) out.push_back(peer);
  }
  return out;
}

// Gives the ids whose record is new or differs from the previous call, then keeps this call's
// records for the next. After a and b, a call that finds a unchanged, b changed and c added gives
// ["b","c"]. A peer that vanished is forgotten, so it is reported again if it returns.
Json newStoredPeers(State& s) {
  Json ids = Json::array();
  std::map<std::string, std::string> now;
  for (const Json& peer : recentPeerRecords()) {
    const std::string id = idOf(peer);
    now[id] = peer.dump();
    auto before = s.reported.find(id);
    if (before == s.reported.end() || before->second != now[id]) ids.push_back(id);
  }
  s.reported = std::move(now);
  return ids;
}

}  // namespace

// None means the operation is not handled here; a null Json means it was handled and has no
// result.
std::optional<Json> abCacheAnswer(Op operation, const std::vector<RecordedArg>& args) {
  std::lock_guard lock(state().mutex);
  switch (operation) {
    case Op::main_load_ab:
      return loaded().ab;
    case Op::main_load_group:
      return loaded().group;
    case Op::main_save_ab:
      // Goes through loaded() although the text is replaced: that brings in the group text, which
      // store() would otherwise overwrite with an empty one.
      loaded().ab = argText(args, 0);
      store();
      return Json();
    case Op::main_save_group:
      loaded().group = argText(args, 0);
      store();
      return Json();
    case Op::main_clear_ab:
      loaded().ab.clear();
      store();
      return Json();
    case Op::main_clear_group:
      loaded().group.clear();
      store();
      return Json();
    case Op::main_load_recent_peers_for_ab:
      return recentForFilter(argText(args, 0)).dump();
    case Op::main_peer_exists: {
      const std::string id = argText(args, 0);
      for (const Json& peer : recentPeerRecords()) {
        if (idOf(peer) == id) return true;
      }
      return false;
    }
    case Op::main_get_new_stored_peers:
      return newStoredPeers(state()).dump();
    default:
      return std::nullopt;
  }
}

void seedAccountOptions(const Json& seed) {
  // A named copy, since items() refers to it for the whole loop.
  const Json options = seed.value("options", Json::object());
  for (const auto& [key, value] : options.items()) {
    if (value.is_string()) writeOption(OptionStore::Global, key, value.get<std::string>());
  }
  const Json localOptions = seed.value("localOptions", Json::object());
  for (const auto& [key, value] : localOptions.items()) {
    if (!value.is_string()) continue;
    const std::string text = value.get<std::string>();
    writeOption(OptionStore::Local, key, key == "access_token" && !text.empty() ? config::encrypt_stored_value(text, config::kTokenLengthLimit) : text);
  }
}

void clearAbCaches() {
  {
    std::lock_guard lock(state().mutex);
    state().caches = {};
    // Marks the empty caches as current; otherwise the next call could read the old file back in
    // before the write lands.
    state().loaded = true;
    state().reported.clear();
    store();
  }
  // No write of the state before may land after this.
  waitForRecordWrites();
}

namespace control {

std::string abCache() {
  std::lock_guard lock(state().mutex);
  return loaded().ab;
}

std::string groupCache() {
  std::lock_guard lock(state().mutex);
  return loaded().group;
}

void setAbCache(const std::string& text) {
  std::lock_guard lock(state().mutex);
  loaded().ab = text;
  store();
}

void setGroupCache(const std::string& text) {
  std::lock_guard lock(state().mutex);
  loaded().group = text;
  store();
}

std::string abCacheFileText() {
  // Lets queued writes finish, so the text reflects the latest store(). A missing file gives "".
  waitForRecordWrites();
  const auto path = config::config_file_path(kFileSuffix);
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace control

}  // namespace kestrio::standin
