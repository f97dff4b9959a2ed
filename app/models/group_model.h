#pragma once
// What the signed-in account may reach on the account server: device groups, users and devices, pulled page
// by page, cached through the core and shown by the accessible-devices tab.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "common/tovs/account_records.h"
#include "engine/reactive.h"
#include "models/peer_model.h"

namespace engine {
class Engine;
}

namespace models {

class GroupModel : public engine::ChangeNotifier {
 public:
  explicit GroupModel(engine::Engine& window);

  QCoro::Task<> pull(bool force = true);
  QCoro::Task<> loadCache();
  // Forgets the account's lists and the core's group cache.
  QCoro::Task<> reset();
  void addPeerUpdateListener(const std::string& key, std::function<void()> listener);
  void removePeerUpdateListener(const std::string& key);

  engine::Observable<bool> loading{false};
  engine::Observable<std::string> pullError;
  engine::Observable<bool> isSelectedDeviceGroup{false};
  engine::Observable<std::string> selectedAccessibleItemName;
  engine::Observable<std::string> searchAccessibleItemNameText;
  // The lists notify through the model itself.
  std::vector<tovs::DeviceGroupPayload> deviceGroups;
  std::vector<tovs::UserPayload> users;
  // The accessible devices; the tab's list is this very list, so it is changed in place, never replaced.
  const Peers::PeerList peers = std::make_shared<std::vector<Peer>>();
  bool pulledOnce = false;
  bool cacheLoadTried = false;
  int lastStatusCode = 200;
  std::unique_ptr<Peers> peersModel;

  // The answer body as a JSON object, or the failure's text thrown.
  static tovs::Json _jsonDecodeResp(const std::string& body, int statusCode);

 private:
  enum class Kind { deviceGroups, users, peers };
  QCoro::Task<> _pull();
  // Fills the list page by page; false when a request failed (pullError set for users and devices).
  QCoro::Task<bool> _fetch(Kind kind, std::vector<tovs::Json>& items);
  void _saveCache();
  void _callPeerUpdateListeners();
  void _setPeers(std::vector<Peer> next);

  engine::Engine& window_;
  std::vector<std::pair<std::string, std::function<void()>>> peerUpdateListeners_;
  // The last failure's text before translation; the "disabled" rule reads it besides pullError.
  std::string untranslatedFailure_;
};

}  // namespace models
