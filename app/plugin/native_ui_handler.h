#pragma once
// The "native_ui" requests of the core's native plug-ins: a home-page entry, and a peer selection. Addresses
// of native functions that come with an event are never called: the selection step offers nothing here, so
// its answer, encoded by selectPeersAnswer, is never delivered.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine {
class Engine;
}

namespace plugin {

// The answer of a peer selection: {"peers": [ids]} as UTF-8 JSON text followed by a NUL; its length for the
// receiver is the size without the NUL.
std::vector<char> selectPeersAnswer(const std::vector<std::string>& peers);

class NativeUiHandler {
 public:
  explicit NativeUiHandler(engine::Engine& window) : window_(window) {}
  // The window's one instance.
  static NativeUiHandler& instance(engine::Engine& window);

  // True for a "native_ui" event with an action handled here.
  bool onEvent(const nlohmann::json& event);
  void onSelectPeers(int64_t callback, int64_t userData);
  void onRegisterUiEntry(const std::string& title);

 private:
  engine::Engine& window_;
};

}  // namespace plugin
