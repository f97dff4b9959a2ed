#pragma once
// TerminalConnectionManager: the terminal tabs of one peer share one terminal session, counted by the pages
// that hold it; the last page to let go closes it. Each window has its own maps; the shared session is also
// in the window's instance registry under "terminal_" + peer id.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace engine {
class Engine;
}

namespace models {

class FFI;

class TerminalConnectionManager {
 public:
  // The peer's shared session, started on first use (or when the stored one was closed); counts one user more.
  static std::shared_ptr<FFI> getConnection(engine::Engine& window, const std::string& peerId,
                                            std::optional<std::string> password, std::optional<bool> isSharedPassword,
                                            std::optional<bool> forceRelay, std::optional<std::string> connToken);
  // One user less; the last one closes the session.
  static void releaseConnection(engine::Engine& window, const std::string& peerId);
  // The stored session, closed or not; no counting.
  static std::shared_ptr<FFI> getExistingConnection(engine::Engine& window, const std::string& peerId);
  static bool hasConnection(engine::Engine& window, const std::string& peerId);
  static int getTerminalCount(engine::Engine& window, const std::string& peerId);

  // "terminal_" + peer id.
  static std::string registryTag(const std::string& peerId) { return "terminal_" + peerId; }

 private:
  struct Maps {
    std::map<std::string, std::shared_ptr<FFI>> connections;
    std::map<std::string, int> refCounts;
  };
  static Maps& maps(engine::Engine& window);
};

}  // namespace models
