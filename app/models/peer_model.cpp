/*
 * Converts peer records between JSON and Peer, and keeps the list behind a peer tab current as
 * events arrive. Peers gets its list from a provider or, without one, from the load event's text,
 * which _decodePeers passes to Peer::fromJson record by record. A load replaces the list and
 * carries the online flags over by ID, since the records do not hold them; answers to online
 * queries flip those flags in place. Both paths set event_ before notifying, so a listener can
 * tell what changed.
 */
#include "models/peer_model.h"

#include <QDebug>
#include <QSet>
#include <QStringList>
#include <algorithm>

#include "common/json_text.h"
#include "common/tovs/record_bounds.h"
#include "models/platform_model.h"

namespace models {

namespace {

using Json = nlohmann::ordered_json;

QString text(const std::string& value) { return QString::fromStdString(value); }
std::string utf8(const QString& value) { return value.toStdString(); }

// A missing key or null reads as the empty text; another type than a text fails the read.
QString readText(const Json& json, const char* key) {
  auto it = json.find(key);
  if (it == json.end() || it->is_null()) return {};
  if (!it->is_string()) throw PeerReadError(std::string("type error: \"") + key + "\" must be a text, not " + it->type_name());
  if (it->get_ref<const std::string&>().size() > tovs::kMostRecordTextBytes) throw PeerReadError(tovs::tooLongText(key));
  return text(it->get_ref<const std::string&>());
}

// The custom form's texts in order; "tags" and, when asked for, "hash" follow.
constexpr std::pair<const char*, QString Peer::*> kCustomTexts[] = {
    {"id", &Peer::id}, {"username", &Peer::username}, {"hostname", &Peer::hostname}, {"platform", &Peer::platform}, {"alias", &Peer::alias}};

// The quoted text; a short ASCII one is written without a UTF-8 copy of its own.
void appendQuoted(std::string& out, const QString& value) {
  constexpr qsizetype kShort = 64;
  const ushort* units = value.utf16();
  const qsizetype size = value.size();
  // Below 0x80 a UTF-16 unit equals its UTF-8 byte, so narrowing to char loses nothing. The size
  // test comes first because ascii holds only kShort units.
  if (size <= kShort && std::all_of(units, units + size, [](ushort unit) { return unit < 0x80; })) {
    char ascii[kShort];
    std::copy(units, units + size, ascii);
    json_text::appendText(out, std::string_view(ascii, static_cast<size_t>(size)));
    return;
  }
  // Must stay a named local: the view passed on points into it.
  const QByteArray bytes = value.toUtf8();
  json_text::appendText(out, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

// The list as dump() writes it; one of texts only is written element by element.
void appendList(std::string& out, const Json& list) {
  if (!list.is_array() || !std::all_of(list.begin(), list.end(), [](const Json& item) { return item.is_string(); })) {
    out += list.dump();
    return;
  }
  out += '[';
  for (const Json& item : list) {
    json_text::separate(out);
    json_text::appendText(out, item.get_ref<const std::string&>());
  }
  out += ']';
}

}  // namespace

// The text keys are checked first, in the order of textKeys, so a record with several bad keys
// reports the first one met. Unknown keys are ignored, and online stays false.
Peer Peer::fromJson(const Json& json) {
  if (!json.is_object()) throw PeerReadError(std::string("type error: a peer must be an object, not ") + json.type_name());
  Peer peer;
  for (const auto& [key, field] : textKeys()) peer.*field = readText(json, key);
  if (auto it = json.find("tags"); it != json.end() && !it->is_null()) {
    if (!it->is_array()) throw PeerReadError(std::string("type error: \"tags\" must be a list, not ") + it->type_name());
    for (const Json& tag : *it) {
      if (tag.is_string() && tag.get_ref<const std::string&>().size() > tovs::kMostRecordTextBytes) {
        throw PeerReadError(tovs::tooLongText("tags"));
      }
    }
    peer.tags = *it;
  }
  if (auto it = json.find("forceAlwaysRelay"); it != json.end()) {
    // Only the text "true", the form toJson writes, switches this on; a JSON boolean true reads as
    // false without an error.
    peer.forceAlwaysRelay = it->is_string() && it->get<std::string>() == "true";
  }
  // Unlike the keys in textKeys, a note of another type is skipped and leaves the field empty;
  // only its length can fail the read.
  if (auto it = json.find("note"); it != json.end() && it->is_string()) {
    if (it->get_ref<const std::string&>().size() > tovs::kMostRecordTextBytes) throw PeerReadError(tovs::tooLongText("note"));
    peer.note = text(it->get_ref<const std::string&>());
  }
  // Missing and null both leave the optional empty, which toJson writes back as null, so "unknown"
  // stays distinct from false.
  if (auto it = json.find("same_server"); it != json.end() && !it->is_null()) {
    if (!it->is_boolean()) {
      throw PeerReadError(std::string("type error: \"same_server\" must be a boolean, not ") + it->type_name());
    }
    peer.sameServer = it->get<bool>();
  }
  return peer;
}

// Shared by fromJson and the page reader in plain_peer_page.cpp, so a text key added here is read
// by both; toJson spells out its keys and needs a line of its own.
const std::vector<std::pair<const char*, QString Peer::*>>& Peer::textKeys() {
  static const std::vector<std::pair<const char*, QString Peer::*>> keys{
      {"id", &Peer::id},           {"hash", &Peer::hash},           {"password", &Peer::password},
      {"username", &Peer::username}, {"hostname", &Peer::hostname}, {"platform", &Peer::platform},
      {"alias", &Peer::alias},     {"rdpPort", &Peer::rdpPort},     {"rdpUsername", &Peer::rdpUsername},
      {"loginName", &Peer::loginName}, {"device_group_name", &Peer::deviceGroupName}};
  return keys;
}

// ordered_json keeps insertion order, so the order of these statements is the order of the keys in
// the output.
Json Peer::toJson() const {
  Json json;
  json["id"] = utf8(id);
  json["hash"] = utf8(hash);
  json["password"] = utf8(password);
  json["username"] = utf8(username);
  json["hostname"] = utf8(hostname);
  json["platform"] = utf8(platform);
  json["alias"] = utf8(alias);
  json["tags"] = tags;
  json["forceAlwaysRelay"] = forceAlwaysRelay ? "true" : "false";
  json["rdpPort"] = utf8(rdpPort);
  json["rdpUsername"] = utf8(rdpUsername);
  json["loginName"] = utf8(loginName);
  json["device_group_name"] = utf8(deviceGroupName);
  json["note"] = utf8(note);
  json["same_server"] = sameServer ? Json(*sameServer) : Json(nullptr);
  return json;
}

Json Peer::toCustomJson(bool includeHash) const {
  Json json;
  for (const auto& [key, field] : kCustomTexts) json[key] = utf8(this->*field);
  json["tags"] = tags;
  if (includeHash) json["hash"] = utf8(hash);
  return json;
}

// Has to stay in step with toCustomJson: kCustomTexts first, then tags, then the optional hash.
void Peer::appendCustomJson(std::string& out, bool includeHash) const {
  const auto appendField = [&out](const char* key, const QString& value) {
    json_text::appendKey(out, key);
    appendQuoted(out, value);
  };
  out += '{';
  for (const auto& [key, field] : kCustomTexts) appendField(key, this->*field);
  json_text::appendKey(out, "tags");
  appendList(out, tags);
  if (includeHash) appendField("hash", hash);
  out += '}';
}

Json Peer::toGroupCacheJson() const {
  Json json;
  json["id"] = utf8(id);
  json["username"] = utf8(username);
  json["hostname"] = utf8(hostname);
  json["platform"] = utf8(platform);
  json["login_name"] = utf8(loginName);
  json["device_group_name"] = utf8(deviceGroupName);
  return json;
}

QStringList Peer::tagNames() const {
  QStringList names;
  for (const Json& tag : tags) {
    if (tag.is_string()) names << text(tag.get<std::string>());
  }
  return names;
}

std::vector<std::string> splitIds(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    // Empty parts are kept: "7,,9" gives "7", "" and "9". After a trailing comma start equals the
    // size, which substr accepts, giving a last empty part.
    parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) return parts;
    start = comma + 1;
  }
}

Peers::Peers(engine::Engine& window, Provider initialPeersProvider, std::string loadEvent, std::string name)
    : name(std::move(name)),
      loadEvent(std::move(loadEvent)),
      provider_(std::move(initialPeersProvider)),
      self_(std::make_shared<Peers*>(this)) {
  peers_ = provided();
  PlatformFFI& platform = platformFFI(window);
  std::weak_ptr<Peers*> weak = self_;
  // The bare name would be the constructor's parameter, already moved from, hence this->name.
  // peers_ is set by now, so a handler can use it at once.
  registeredOnlines = platform.registerEventHandler(
      "callback_query_onlines", this->name, [weak](const nlohmann::json& payload) -> QCoro::Task<> {
        if (auto self = weak.lock()) (*self)->_updateOnlineState(payload);
        co_return;
      });
  registeredLoad = platform.registerEventHandler(this->loadEvent, this->name,
                                                 [weak](const nlohmann::json& payload) -> QCoro::Task<> {
                                                   if (auto self = weak.lock()) (*self)->_updatePeers(payload);
                                                   co_return;
                                                 });
}

// The handlers hold only weak pointers to self_; once it is gone their lock() fails and a later
// event touches nothing.
Peers::~Peers() { self_.reset(); }

// Turns a null answer into an empty list, which lets peers() and the update methods dereference
// peers_ without a test.
Peers::PeerList Peers::provided() const {
  PeerList list = provider_ ? provider_() : nullptr;
  return list ? list : std::make_shared<std::vector<Peer>>();
}

// Empty text is an empty list, not an error. Otherwise the read is all or nothing: malformed JSON
// leaves as Json::parse_error, an unreadable record as PeerReadError, and _updatePeers catches
// each.
std::vector<Peer> Peers::_decodePeers(const std::string& text) {
  if (text.empty()) return {};
  const Json parsed = Json::parse(text);
  if (!parsed.is_array()) throw PeerReadError(std::string("type error: the peers must be a list, not ") + parsed.type_name());
  std::vector<Peer> peers;
  peers.reserve(parsed.size());
  for (size_t i = 0; i < parsed.size(); ++i) {
    try {
      peers.push_back(Peer::fromJson(parsed[i]));
    } catch (const PeerReadError& error) {
      // The index counts from zero, so a bad third record ends in "(peer 2)".
      throw PeerReadError(std::string(error.what()) + " (peer " + std::to_string(i) + ")");
    }
  }
  return peers;
}

bool Peers::_updatePeers(const nlohmann::json& payload) {
  PeerList next;
  if (provider_) {
    // With a provider the payload's own peers are not looked at, and the online flags set below
    // land in the provider's vector.
    next = provided();
  } else {
    auto it = payload.find("peers");
    if (it == payload.end() || !it->is_string()) {
      qWarning().noquote() << "peers(): the load event of" << QString::fromStdString(name) << "carries no peers text";
      return false;
    }
    // Stays empty if decoding throws; the load then goes on and replaces the old list with this
    // empty one.
    next = std::make_shared<std::vector<Peer>>();
    try {
      *next = _decodePeers(it->get<std::string>());
    } catch (const Json::parse_error& error) {
      // Only the kind and the place: the text holds passwords and hashes.
      qWarning().noquote() << QString("peers(): syntax error at byte %1").arg(error.byte);
    } catch (const PeerReadError& error) {
      qWarning().noquote() << "peers():" << error.what();
    }
  }
  // The online ones only (usually few); the last entry of an ID decides.
  QSet<QString> onlineIds;
  // Has to finish before the flags of next are written, because a provider may return the very
  // vector peers_ already points to.
  for (const Peer& peer : *peers_) {
    if (peer.online) {
      onlineIds.insert(peer.id);
    } else if (!onlineIds.isEmpty()) {
      onlineIds.remove(peer.id);
    }
  }
  ids_.clear();
  if (auto it = payload.find("ids"); it != payload.end() && !it->is_null()) {
    // A value that is not text is split in its JSON form, so the number 12 gives the single part
    // "12".
    ids_ = splitIds(it->is_string() ? it->get<std::string>() : it->dump());
  }
  for (Peer& peer : *next) peer.online = onlineIds.contains(peer.id);
  peers_ = std::move(next);
  event_ = UpdateEvent::load;
  notifyListeners();
  return true;
}

// Compares each listed ID with each peer, so peers sharing an ID change together. Listeners are
// notified once per payload, and only if at least one flag flipped.
void Peers::_updateOnlineState(const nlohmann::json& payload) {
  int changes = 0;
  auto apply = [&](const char* key, bool online) {
    auto it = payload.find(key);
    if (it == payload.end() || !it->is_string()) return;
    for (const std::string& id : splitIds(it->get<std::string>())) {
      const QString wanted = QString::fromStdString(id);
      for (Peer& peer : *peers_) {
        if (peer.id == wanted && peer.online != online) {
          peer.online = online;
          ++changes;
        }
      }
    }
  };
  apply("onlines", true);
  // Runs second, so an ID named in both texts ends offline.
  apply("offlines", false);
  if (changes == 0) return;
  event_ = UpdateEvent::online;
  notifyListeners();
}

}  // namespace models
