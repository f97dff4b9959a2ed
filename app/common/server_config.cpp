/*
 * Normalises, serialises, parses and stores the four server values. decode reads what encode
 * writes. setServerConfig cleans the values, shows them in the given fields, checks the ID server,
 * the relay server and then the API address, and writes the options after these checks have
 * passed. The first bad value ends it, with its translated message left in the shared errors
 * object. A changed API server can also log the user out.
 */
#include "common/server_config.h"

#include <QByteArray>
#include <QString>
#include <algorithm>

#include <nlohmann/json.hpp>

#include "common/common.h"
#include "models/global_ffi.h"
#include "common/widgets/text_controller.h"
#include "engine/lifetime_guard.h"
#include "models/ab_model.h"
#include "models/group_model.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "models/user_model.h"

namespace common {
namespace {

using models::core;

// Trimming comes first so that a slash before trailing spaces is found. Just one slash goes:
// "host/ " becomes "host", "host//" becomes "host/".
std::string withoutOneTrailingSlash(std::string text) {
  text = trim(text);
  if (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// A missing or null key counts as empty text; a value of another type gives none, which makes
// decode reject the whole object.
std::optional<std::string> entry(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::string();
  if (!it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<nlohmann::json> parseObject(const std::string& text) {
  // With false as the last argument, bad input comes back as a discarded value instead of an
  // exception.
  nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  return parsed;
}

}  // namespace

std::string trim(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

ServerConfig ServerConfig::make(const std::string& idServer, const std::string& relayServer,
                                const std::string& apiServer, const std::string& key) {
  return ServerConfig{trim(idServer), trim(relayServer), trim(apiServer), trim(key)};
}

ServerConfig ServerConfig::fromOptions(const std::map<std::string, std::string>& options) {
  auto value = [&](const char* key) {
    auto it = options.find(key);
    return it == options.end() ? std::string() : it->second;
  };
  return make(value("custom-rendezvous-server"), value("relay-server"), value("api-server"), value("key"));
}

std::string ServerConfig::encode() const {
  nlohmann::ordered_json object;
  object["host"] = trim(idServer);
  object["relay"] = trim(relayServer);
  object["api"] = trim(apiServer);
  object["key"] = trim(key);
  QByteArray base64 = QByteArray::fromStdString(object.dump()).toBase64(QByteArray::Base64UrlEncoding);
  std::string text = base64.toStdString();
  std::reverse(text.begin(), text.end());
  return text;
}

std::optional<ServerConfig> ServerConfig::decode(const std::string& text) {
  std::optional<nlohmann::json> object = parseObject(text);
  if (!object) {
    std::string reversed(text.rbegin(), text.rend());
    QByteArray base64 = QByteArray::fromStdString(trim(reversed));
    // Back to the standard alphabet that the decoding below expects; padding then fills the length
    // to a multiple of four, so 10 characters get two "=".
    base64.replace('-', '+').replace('_', '/');
    while (base64.size() % 4 != 0) base64.append('=');
    // Strict decoding: a character outside the alphabet ends in none instead of being skipped.
    auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    object = parseObject(QString::fromUtf8(*decoded).toStdString());
    if (!object) return std::nullopt;
  }
  auto host = entry(*object, "host");
  auto relay = entry(*object, "relay");
  auto api = entry(*object, "api");
  auto key = entry(*object, "key");
  if (!host || !relay || !api || !key) return std::nullopt;
  // The values are taken untrimmed; setServerConfig cleans them before storing.
  return ServerConfig{*host, *relay, *api, *key};
}

QCoro::Task<bool> setServerConfig(engine::Engine& window, std::optional<ServerFields> fields,
                                  std::shared_ptr<ServerErrors> errors, ServerConfig config) {
  auto alive = engine::guard(window);
  config.idServer = withoutOneTrailingSlash(config.idServer);
  config.relayServer = withoutOneTrailingSlash(config.relayServer);
  config.apiServer = withoutOneTrailingSlash(config.apiServer);
  config.key = trim(config.key);
  if (fields) {
    (*fields)[0]->setText(config.idServer);
    (*fields)[1]->setText(config.relayServer);
    (*fields)[2]->setText(config.apiServer);
    (*fields)[3]->setText(config.key);
  }
  if (!config.idServer.empty()) {
    std::string error = co_await alive(core(window).mainTestIfValidServer(config.idServer, true));
    // An empty answer means valid, and setting it clears the message of an earlier attempt.
    errors->idServer.set(error.empty() ? error : translate(window, error));
    if (!error.empty()) co_return false;
  }
  if (!config.relayServer.empty()) {
    std::string error = co_await alive(core(window).mainTestIfValidServer(config.relayServer, true));
    errors->relayServer.set(error.empty() ? error : translate(window, error));
    if (!error.empty()) co_return false;
  }
  if (!config.apiServer.empty() && !startsWith(config.apiServer, "http://") && !startsWith(config.apiServer, "https://")) {
    errors->apiServer.set(translate(window, "API Server") + ": " + translate(window, "invalid_http"));
    co_return false;
  }
  // Must be read before the options change: it is compared with the core's answer afterwards, and
  // the logout needs the old address.
  std::string oldApiServer = co_await alive(core(window).mainGetApiServer());
  co_await alive(core(window).mainSetOption("custom-rendezvous-server", config.idServer));
  co_await alive(core(window).mainSetOption("relay-server", config.relayServer));
  co_await alive(core(window).mainSetOption("api-server", config.apiServer));
  co_await alive(core(window).mainSetOption("key", config.key));
  std::string newApiServer = co_await alive(core(window).mainGetApiServer());
  models::UserModel& user = *models::globalFFI(window).userModel;
  if (!oldApiServer.empty() && oldApiServer != newApiServer && !user.userName.get().empty()) {
    // Started without waiting, so the result does not depend on how the logout ends.
    engine::spawn(user.logOut(oldApiServer));
  }
  co_return true;
}

}  // namespace common
