/*
 * Turns a session's peer data into JSON text and back. Both directions must use the same keys and
 * kinds, since reading requires each field that writing puts out. Reading is all or nothing: one
 * missing or ill-typed field throws inside fromString, which logs it and returns none.
 */
#include "models/cached_peer_data.h"

#include <QDebug>
#include <stdexcept>

namespace models {

namespace {

using Json = nlohmann::ordered_json;

// Throws when the key is absent (at does) or the kind differs. The reference points into the
// record, which must outlive it.
const Json& member(const Json& record, const char* key, Json::value_t kind) {
  const Json& value = record.at(key);
  if (value.type() != kind) throw std::invalid_argument(std::string("\"") + key + "\" has the wrong kind");
  return value;
}

}  // namespace

std::string CachedPeerData::toString() const {
  Json out = Json::object();
  out["updatePrivacyMode"] = updatePrivacyMode;
  out["peerInfo"] = peerInfo;
  out["cursorDataList"] = Json(cursorDataList);
  out["lastCursorId"] = lastCursorId;
  Json perms = Json::object();
  // Written out by value through the shared pointer, which must not be null.
  for (const auto& [key, value] : *permissions) perms[key] = value;
  out["permissions"] = perms;
  out["secure"] = secure;
  out["direct"] = direct;
  out["streamType"] = streamType;
  return out.dump();
}

std::optional<CachedPeerData> CachedPeerData::fromString(const std::string& text) {
  try {
    const Json record = Json::parse(text);
    if (!record.is_object()) throw std::invalid_argument("not a JSON object");
    CachedPeerData data;
    data.updatePrivacyMode = member(record, "updatePrivacyMode", Json::value_t::object);
    data.peerInfo = member(record, "peerInfo", Json::value_t::object);
    for (const Json& cursor : member(record, "cursorDataList", Json::value_t::array)) {
      if (!cursor.is_object()) throw std::invalid_argument("a cursor data entry is not an object");
      data.cursorDataList.push_back(cursor);
    }
    data.lastCursorId = member(record, "lastCursorId", Json::value_t::object);
    // Fills the fresh map that the new data made for itself, so the result shares no permissions
    // with the session that wrote the text. One value that is not a bool refuses the whole record.
    for (const auto& [key, value] : member(record, "permissions", Json::value_t::object).items()) {
      if (!value.is_boolean()) throw std::invalid_argument("permission \"" + key + "\" is not a bool");
      (*data.permissions)[key] = value.get<bool>();
    }
    data.secure = member(record, "secure", Json::value_t::boolean).get<bool>();
    data.direct = member(record, "direct", Json::value_t::boolean).get<bool>();
    data.streamType = member(record, "streamType", Json::value_t::string).get<std::string>();
    return data;
  } catch (const std::exception& error) {
    qWarning().noquote() << "Failed to parse CachedPeerData:" << error.what();
    return std::nullopt;
  }
}

}  // namespace models
