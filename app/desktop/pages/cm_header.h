#pragma once
// The upper part of a client card in the connection-manager window: the header (who connects, what kind of
// connection, its state and how long it has been connected) and the permission board with its toggles.
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "engine/reactive.h"
#include "engine/ui_tasks.h"

namespace engine {
class Engine;
}
namespace models {
struct Client;
class ServerModel;
}

namespace desktop {

class CmHeader : public QWidget {
 public:
  CmHeader(engine::Engine& window, models::ServerModel& model, std::shared_ptr<models::Client> client);
  ~CmHeader() override;

  // Seconds counted while the client is authorised and connected; kept when its tab is not shown.
  engine::Observable<int> elapsedSeconds{0};

 private:
  engine::Engine& window_;
  std::shared_ptr<models::Client> client_;
  std::unique_ptr<engine::PeriodicTimer> tickTimer_;
};

// One toggle of the board: the permission's name sent to the core and its label key.
struct Permission {
  std::string name;
  std::string label;
};

class PrivilegeBoard : public QWidget {
 public:
  PrivilegeBoard(engine::Engine& window, std::shared_ptr<models::Client> client);

  // Audio and recording for a camera client; six, or seven with privacy-mode implementations, otherwise.
  static std::vector<Permission> permissionsOf(engine::Engine& window, const models::Client& client);

 private:
  engine::Engine& window_;
  std::shared_ptr<models::Client> client_;
  engine::Observable<int> revision_{0};  // bumped when a toggle changed the client
};

}  // namespace desktop
