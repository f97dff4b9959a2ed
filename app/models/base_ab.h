#pragma once
// An address book as the address-book model holds it: the state every kind has, the pull wrapper and the
// operations each kind (personal or shared book, legacy book, placeholder) implements.
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include "engine/reactive.h"
#include "models/peer_model.h"

namespace engine {
class Engine;
}

namespace models {

using AbJson = nlohmann::ordered_json;
// Tag name to 32-bit ARGB colour, in insertion order.
using TagColors = nlohmann::ordered_map<std::string, uint32_t>;

inline constexpr const char* kPersonalAbName = "My address book";
inline constexpr const char* kLegacyAbName = "Legacy address book";

struct AbTag {
  std::string name;
  uint32_t color = 0;
  // A record without an integer "color" is refused (throws).
  static AbTag fromJson(const AbJson& json);
};

// Notifies when its peers, tags or colours change.
class BaseAb : public engine::ChangeNotifier {
 public:
  explicit BaseAb(engine::Engine& window) : window_(window) {}

  Peers::PeerList abPeers = std::make_shared<std::vector<Peer>>();
  std::vector<std::string> abTags;
  TagColors abTagColors;
  std::vector<std::string> abSelectedTags;
  engine::Observable<std::string> pullErrorText;
  engine::Observable<std::string> pushErrorText;
  engine::Observable<bool> loadingIndicator{false};
  bool pullRunning = false;
  bool lastPullOk = false;

  virtual std::string name() const = 0;
  bool isPersonal() const;
  virtual bool isWritable() const = 0;
  virtual bool isFull() const = 0;
  // Never fails; a pull while one runs returns at once.
  QCoro::Task<> pullAb(bool quiet);
  virtual QCoro::Task<bool> pullAbImpl(bool quiet) = 0;
  virtual QCoro::Task<std::optional<std::string>> addPeers(std::vector<AbJson> peers) = 0;
  virtual QCoro::Task<bool> changeTagForPeers(std::vector<std::string> ids, std::vector<std::string> tags) = 0;
  virtual QCoro::Task<bool> changeAlias(std::string id, std::string alias) = 0;
  virtual QCoro::Task<bool> changeNote(std::string id, std::string note) = 0;
  virtual QCoro::Task<bool> changeSharedPassword(std::string id, std::string password) = 0;
  virtual QCoro::Task<bool> changePersonalHashPassword(std::string id, std::string hash) = 0;
  virtual QCoro::Task<bool> deletePeers(std::vector<std::string> ids) = 0;
  virtual QCoro::Task<bool> addTags(std::vector<std::string> tags, TagColors colors) = 0;
  virtual QCoro::Task<bool> renameTag(std::string oldName, std::string newName) = 0;
  virtual QCoro::Task<bool> setTagColor(std::string tag, uint32_t color) = 0;
  virtual QCoro::Task<bool> deleteTag(std::string tag) = 0;
  virtual QCoro::Task<> syncFromRecent(std::vector<Peer> recent) = 0;

  // Keeps only the tags this book has; a "tags" that is not a list of texts is dropped.
  void removeNonExistentTags(AbJson& peer) const;
  bool tagContainBy(const std::string& tag) const;
  void setPeers(std::vector<Peer> peers);
  // The colour values in use, for picking a new one.
  std::vector<uint32_t> usedColors() const;

 protected:
  engine::Engine& window_;
};

}  // namespace models
