#pragma once
// What a session's UI knows about its peer, in a form that moves to another window as JSON.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace models {

using PermissionMap = std::map<std::string, bool>;

struct CachedPeerData {
  nlohmann::ordered_json updatePrivacyMode = nlohmann::ordered_json::object();
  nlohmann::ordered_json peerInfo = nlohmann::ordered_json::object();
  std::vector<nlohmann::ordered_json> cursorDataList;
  nlohmann::ordered_json lastCursorId = nlohmann::ordered_json::object();
  // The session's live permissions map itself, shared with its FfiModel.
  std::shared_ptr<PermissionMap> permissions = std::make_shared<PermissionMap>();
  bool secure = false;
  bool direct = false;
  std::string streamType;

  std::string toString() const;
  // None (logged) when the text is not such a record.
  static std::optional<CachedPeerData> fromString(const std::string& text);
};

}  // namespace models
