#pragma once
// The devices of the accessible-devices tab: the tab's peers view narrowed to the selected device group or user
// and to the pane's search.
#include "common/widgets/peers_view.h"
#include "models/group_model.h"

class MyGroupPeerView : public BasePeersView {
 public:
  explicit MyGroupPeerView(engine::Engine& window, QWidget* parent = nullptr);
  // Whether the view shows the device (before its own search and sorting).
  static bool filter(const models::GroupModel& group, const models::Peer& peer);

 private:
  std::vector<engine::Subscription> selection_;
};
