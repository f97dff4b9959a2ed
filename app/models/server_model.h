#pragma once
// The connection manager's models that every session object builds: the host-side state and the clients'
// file-transfer log. Their behaviour comes with the connection-manager window.
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/reactive.h"

namespace models {

class FFI;

struct Client {
  int id = 0;
  std::string peerId;
  std::string name;
  bool disconnected = false;
};

class ServerModel : public engine::ChangeNotifier {
 public:
  explicit ServerModel(std::weak_ptr<FFI> parent) : parent_(std::move(parent)) {}
  std::vector<Client> clients;
  bool showElevation = false;

  // The clients' behaviour comes with the connection-manager window.
  void addConnection(const nlohmann::json& event) { (void)event; }
  void onClientRemove(const nlohmann::json& event) { (void)event; }
  void updateVoiceCallState(const nlohmann::json& event) { (void)event; }
  void setShowElevation(bool show) {
    if (showElevation == show) return;
    showElevation = show;
    notifyListeners();
  }

 private:
  std::weak_ptr<FFI> parent_;
};

class CmFileModel : public engine::ChangeNotifier {
 public:
  void onFileTransferLog(const nlohmann::json& event) { (void)event; }
};

}  // namespace models
