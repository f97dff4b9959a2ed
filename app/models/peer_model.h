#pragma once
// One peer as every list of the UI shows it, and the change-notifying list behind each peer tab.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/reactive.h"

namespace engine {
class Engine;
}

namespace models {

// A peer record that cannot be read; what() names the key and the kind, never the value.
class PeerReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Peer {
  QString id;
  QString hash;
  QString password;
  QString username;
  QString hostname;
  QString platform;
  QString alias;
  nlohmann::ordered_json tags = nlohmann::ordered_json::array();  // as read: the elements are not inspected
  bool forceAlwaysRelay = false;
  QString rdpPort;
  QString rdpUsername;
  QString loginName;
  QString deviceGroupName;
  QString note;
  std::optional<bool> sameServer;
  bool online = false;  // never written

  // Throws PeerReadError for a key of the wrong type.
  static Peer fromJson(const nlohmann::ordered_json& json);
  // The keys fromJson reads as texts (missing or null: empty), each with its field, in reading order.
  static const std::vector<std::pair<const char*, QString Peer::*>>& textKeys();
  nlohmann::ordered_json toJson() const;
  nlohmann::ordered_json toCustomJson(bool includeHash) const;
  // The text of toCustomJson(includeHash).dump(), appended to out without building the document.
  void appendCustomJson(std::string& out, bool includeHash) const;
  nlohmann::ordered_json toGroupCacheJson() const;
  // Every field of other, online included, with a list of tags of its own.
  static Peer copy(const Peer& other) { return other; }
  // The alias, or the id when there is none.
  const QString& getId() const { return alias.isEmpty() ? id : alias; }
  // The tags that are texts, in order.
  QStringList tagNames() const;
};

enum class UpdateEvent { online, load };

// A list of peers fed by the window's load event of its own and by the answers to online queries.
class Peers : public engine::ChangeNotifier {
 public:
  using PeerList = std::shared_ptr<std::vector<Peer>>;
  // With a provider the list is the very one it answers; null answers an empty list.
  using Provider = std::function<PeerList()>;

  // Registers the handlers of "callback_query_onlines" and loadEvent under name, without replacing.
  Peers(engine::Engine& window, Provider initialPeersProvider, std::string loadEvent, std::string name);
  ~Peers() override;

  const std::string name;
  const std::string loadEvent;

  std::vector<Peer>& peers() {
    reportRead();
    return *peers_;
  }
  const std::vector<Peer>& peers() const {
    reportRead();
    return *peers_;
  }
  const std::vector<std::string>& ids() const { return ids_; }
  UpdateEvent event() const { return event_; }
  // Whether each registration took.
  bool registeredOnlines = false;
  bool registeredLoad = false;

  // The event handlers' work; answers false when the payload was refused untouched.
  bool _updatePeers(const nlohmann::json& payload);
  void _updateOnlineState(const nlohmann::json& payload);
  // Throws on text that is not an array of readable peer objects.
  static std::vector<Peer> _decodePeers(const std::string& text);

 private:
  PeerList provided() const;

  Provider provider_;
  PeerList peers_;
  std::vector<std::string> ids_;
  UpdateEvent event_ = UpdateEvent::load;
  std::shared_ptr<Peers*> self_;
};

// A text split at "," with nothing trimmed; the empty text gives one empty part.
std::vector<std::string> splitIds(const std::string& text);

}  // namespace models
