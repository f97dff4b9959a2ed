#pragma once
// The four server values of this installation, their one-line text form, and their checked storing.
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "engine/reactive.h"

namespace engine {
class Engine;
}

namespace common {

class TextController;

struct ServerConfig {
  std::string idServer;
  std::string relayServer;
  std::string apiServer;
  std::string key;

  // Each value trimmed.
  static ServerConfig make(const std::string& idServer, const std::string& relayServer, const std::string& apiServer,
                           const std::string& key);
  static ServerConfig fromOptions(const std::map<std::string, std::string>& options);
  // The reversed URL-safe base64 of the compact JSON {"host", "relay", "api", "key"}.
  std::string encode() const;
  // That text, or a plain JSON object; none when it is neither.
  static std::optional<ServerConfig> decode(const std::string& text);
  bool operator==(const ServerConfig&) const = default;
};

// The fields of the ID, relay and API servers and the key, in that order.
using ServerFields = std::array<std::shared_ptr<TextController>, 4>;
// The error texts of the ID, relay and API servers.
struct ServerErrors {
  engine::Observable<std::string> idServer, relayServer, apiServer;
};

// Checks and stores the four values; true when they were valid and stored. Given fields show the
// normalised values.
QCoro::Task<bool> setServerConfig(engine::Engine& window, std::optional<ServerFields> fields,
                                  std::shared_ptr<ServerErrors> errors, ServerConfig config);

std::string trim(const std::string& text);

}  // namespace common
