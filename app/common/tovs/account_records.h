#pragma once
// The account server's records: what the UI reads from its JSON answers and the JSON forms it writes back.
// A key that is absent or null takes the field's default; a value of another JSON type fails the whole read
// with RecordTypeError.
#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "models/peer_model.h"

namespace engine {
class Engine;
}

namespace tovs {

using Json = nlohmann::ordered_json;

// A key of an answer holds a value of the wrong type; what() names the key, never the value.
class RecordTypeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class UserStatus { kNormal, kDisabled, kUnverified };
// 0 disabled, -1 unverified, everything else normal.
UserStatus userStatusFromJson(const Json& value);
int userStatusCode(UserStatus status);

struct UserPayload {
  std::string name;
  std::string displayName;
  std::string avatar;
  std::string email;
  UserStatus status = UserStatus::kNormal;
  bool isAdmin = false;

  static UserPayload fromJson(const Json& json);
  // The "user_info" form: "name", "display_name", "avatar", "status".
  Json toJson() const;
  Json toGroupCacheJson() const;
  // The display name (untrimmed) unless it is blank, else the name.
  const std::string& displayNameOrName() const;
};

struct DeviceGroupPayload {
  std::string name;
  static DeviceGroupPayload fromJson(const Json& json);
  Json toGroupCacheJson() const;
};

struct PeerPayload {
  std::string id;
  Json info = Json::object();
  std::string userName;
  std::string deviceGroupName;
  std::string note;

  static PeerPayload fromJson(const Json& json);
  models::Peer toPeer() const;
  // The platform of an operating-system description ("Windows / 10" gives "Windows"); none when unknown.
  static std::optional<std::string> _platform(const Json& os);
};

struct LoginRequest {
  std::optional<std::string> username;
  std::optional<std::string> password;
  std::string id;
  std::string uuid;
  bool autoLogin = true;
  std::string type;  // "account" or "email_code"
  std::optional<std::string> verificationCode;
  std::optional<std::string> tfaCode;
  std::optional<std::string> secret;

  // "deviceInfo" is the core's device description, asked now; {} when it is not a JSON object.
  Json toJson(engine::Engine& window) const;
};

struct LoginResponse {
  std::optional<std::string> accessToken;
  std::optional<std::string> type;
  std::optional<std::string> tfaType;
  std::optional<std::string> secret;
  std::optional<UserPayload> user;

  static LoginResponse fromJson(const Json& json);
};

// An error the server reported for a login: its HTTP status (0 for a 200 with "error") and its "error" text.
class RequestException : public std::exception {
 public:
  RequestException(int statusCode, std::string cause);
  int statusCode;
  std::string cause;
  std::string toString() const;
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  std::string text_;
};

}  // namespace tovs
