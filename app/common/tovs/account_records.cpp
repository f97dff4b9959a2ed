/*
 * Turns the account server's JSON answers into typed records and builds the JSON that goes back to
 * the server, into the caches and to the peer model. Each reader first demands an object and then
 * takes its texts through shared helpers, which apply the defaults and throw on a wrong type or an
 * overlong text. A throw leaves the reader before it returns, so a caller gets a whole record or
 * none. The status and administrator flags are the lenient exceptions: an unexpected value there
 * falls back and does not fail the read.
 */
#include "common/tovs/account_records.h"

#include <QDebug>
#include <algorithm>
#include <cctype>

#include "common/tovs/record_bounds.h"
#include "models/platform_model.h"

namespace tovs {

namespace {

bool isAbsent(const Json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() || it->is_null();
}

// The text under key, or the default; another type or a text longer than most fails the read.
std::string textOf(const Json& object, const char* key, const std::string& fallback = "", size_t most = kMostRecordTextBytes) {
  if (!object.is_object() || isAbsent(object, key)) return fallback;
  const Json& value = object.at(key);
  if (!value.is_string()) throw RecordTypeError(std::string("\"") + key + "\" is not a text");
  // The limit counts bytes, not characters, and is checked through a reference so that an overlong
  // text is not copied first. A text of exactly the limit passes.
  if (value.get_ref<const std::string&>().size() > most) throw RecordTypeError(tooLongText(key, most));
  return value.get<std::string>();
}

// Keeps "not sent" apart from "sent empty": a missing or null key gives none, while "" gives an
// empty text.
std::optional<std::string> optionalTextOf(const Json& object, const char* key) {
  if (isAbsent(object, key)) return std::nullopt;
  return textOf(object, key);
}

// Read for its type only; the records do not keep it.
void checkText(const Json& object, const char* key) { (void)textOf(object, key); }

void checkInteger(const Json& object, const char* key) {
  if (isAbsent(object, key)) return;
  if (!object.at(key).is_number_integer()) throw RecordTypeError(std::string("\"") + key + "\" is not an integer");
}

void requireObject(const Json& json, const char* record) {
  if (!json.is_object()) throw RecordTypeError(std::string(record) + " is not a JSON object");
}

// An empty text counts as blank too, since all_of holds for an empty range.
bool isBlank(const std::string& text) {
  // The unsigned char matters: isspace has undefined behaviour for the negative values a plain
  // char can give for non-ASCII bytes.
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

UserStatus userStatusFromJson(const Json& value) {
  // Only JSON integers are looked at, so 0 gives disabled, but 0.0, "0" and null all give normal.
  if (value.is_number_integer()) {
    if (value.get<int64_t>() == 0) return UserStatus::kDisabled;
    if (value.get<int64_t>() == -1) return UserStatus::kUnverified;
  }
  return UserStatus::kNormal;
}

// Not an exact inverse of the reader: a status of 5 is read as normal and written back as 1.
int userStatusCode(UserStatus status) {
  switch (status) {
    case UserStatus::kDisabled:
      return 0;
    case UserStatus::kUnverified:
      return -1;
    case UserStatus::kNormal:
      break;
  }
  return 1;
}

UserPayload UserPayload::fromJson(const Json& json) {
  requireObject(json, "user");
  UserPayload user;
  user.name = textOf(json, "name");
  user.displayName = textOf(json, "display_name");
  user.avatar = textOf(json, "avatar", "", kMostPictureTextBytes);
  user.email = textOf(json, "email");
  checkText(json, "note");
  checkText(json, "verifier");
  auto status = json.find("status");
  user.status = status == json.end() ? UserStatus::kNormal : userStatusFromJson(*status);
  auto admin = json.find("is_admin");
  // Only a JSON true makes an administrator; 1, "true" or null give false without failing the
  // read.
  user.isAdmin = admin != json.end() && admin->is_boolean() && admin->get<bool>();
  return user;
}

// The e-mail and the administrator flag are not written, so a user read back from this form has an
// empty e-mail and is no administrator.
Json UserPayload::toJson() const {
  return Json{{"name", name}, {"display_name", displayName}, {"avatar", avatar}, {"status", userStatusCode(status)}};
}

Json UserPayload::toGroupCacheJson() const { return Json{{"name", name}, {"display_name", displayName}}; }

// Returns a reference to one of the payload's own fields, so it must not be kept longer than the
// payload.
const std::string& UserPayload::displayNameOrName() const { return isBlank(displayName) ? name : displayName; }

DeviceGroupPayload DeviceGroupPayload::fromJson(const Json& json) {
  requireObject(json, "device group");
  return {textOf(json, "name")};
}

Json DeviceGroupPayload::toGroupCacheJson() const { return Json{{"name", name}}; }

PeerPayload PeerPayload::fromJson(const Json& json) {
  requireObject(json, "peer");
  PeerPayload peer;
  peer.id = textOf(json, "id");
  auto info = json.find("info");
  // Anything but an object leaves the default {}, so the lookups by key in toPeer() work on an
  // object.
  if (info != json.end() && info->is_object()) peer.info = *info;
  peer.userName = textOf(json, "user_name");
  peer.deviceGroupName = textOf(json, "device_group_name");
  peer.note = textOf(json, "note");
  checkInteger(json, "status");
  checkText(json, "user");
  return peer;
}

std::optional<std::string> PeerPayload::_platform(const Json& os) {
  if (os.is_null()) return std::nullopt;
  // A description that is not a text is searched in its serialized form, where only the "linux"
  // test further down is likely to match.
  const std::string text = os.is_string() ? os.get<std::string>() : os.dump();
  // Without " / " the find gives npos and substr keeps the whole text.
  const std::string first = lower(text.substr(0, text.find(" / ")));
  if (first == "windows") return "Windows";
  if (first == "linux") return "Linux";
  if (first == "macos") return "Mac OS";
  if (first == "android") return "Android";
  // Catches names that carry the word elsewhere: "Ubuntu Linux / 22" has the first part "ubuntu
  // linux", matches none of the exact names and still gives "Linux".
  if (lower(text).find("linux") != std::string::npos) return "Linux";
  return std::nullopt;
}

models::Peer PeerPayload::toPeer() const {
  // On a const object, [] needs a key that exists, hence the contains() before each lookup. A
  // missing user name becomes "", while a missing platform or host name is passed on as null.
  const Json username = info.contains("username") && !info["username"].is_null() ? info["username"] : Json("");
  const std::optional<std::string> platform = _platform(info.contains("os") ? info["os"] : Json());
  Json json = Json::object();
  // Two different names: "loginName" is the account that owns the peer, "username" the one
  // reported in the device's info.
  json["id"] = id;
  json["loginName"] = userName;
  json["username"] = username;
  json["platform"] = platform ? Json(*platform) : Json();
  json["hostname"] = info.contains("device_name") ? info["device_name"] : Json();
  json["device_group_name"] = deviceGroupName;
  json["note"] = note;
  return models::Peer::fromJson(json);
}

Json LoginRequest::toJson(engine::Engine& window) const {
  Json json = Json::object();
  // An unset optional leaves its key out altogether instead of sending null; one set to "" is
  // still sent.
  if (username) json["username"] = *username;
  if (password) json["password"] = *password;
  json["id"] = id;
  json["uuid"] = uuid;
  json["autoLogin"] = true;
  json["type"] = type;
  if (verificationCode) json["verificationCode"] = *verificationCode;
  if (tfaCode) json["tfaCode"] = *tfaCode;
  if (secret) json["secret"] = *secret;
  const std::string info = models::platformFFI(window).ffiBind().mainGetLoginDeviceInfo();
  // A bad device description does not stop the login: a parse error and a wrong JSON type both end
  // in the catch, which logs the reason and sends {}.
  try {
    Json device = Json::parse(info);
    if (!device.is_object()) throw std::runtime_error("the device description is not a JSON object");
    json["deviceInfo"] = std::move(device);
  } catch (const std::exception& error) {
    // nlohmann's message carries no excerpt of the text but the position.
    const std::string reason = dynamic_cast<const Json::exception*>(&error) ? "not JSON" : error.what();
    qDebug().noquote() << QString::fromStdString("Failed to decode get device info: " + reason);
    json["deviceInfo"] = Json::object();
  }
  return json;
}

LoginResponse LoginResponse::fromJson(const Json& json) {
  requireObject(json, "login answer");
  LoginResponse response;
  response.accessToken = optionalTextOf(json, "access_token");
  response.type = optionalTextOf(json, "type");
  response.tfaType = optionalTextOf(json, "tfa_type");
  response.secret = optionalTextOf(json, "secret");
  // A null user counts as absent and leaves the field unset, so callers must test it before use.
  if (!isAbsent(json, "user")) {
    if (!json["user"].is_object()) throw RecordTypeError("\"user\" is not a JSON object");
    response.user = UserPayload::fromJson(json["user"]);
  }
  return response;
}

// text_ is declared after the two members toString() reads, so they are already set when it is
// built. It stays as built, so changing the cause later alters toString() but not what().
RequestException::RequestException(int statusCode, std::string cause)
    : statusCode(statusCode), cause(std::move(cause)), text_(toString()) {}

std::string RequestException::toString() const {
  return "RequestException, statusCode: " + std::to_string(statusCode) + ", error: " + cause;
}

}  // namespace tovs
