#pragma once
// The peers of the current address book, narrowed by its selected tags.
#include <QStringList>
#include <string>
#include <vector>

#include "common/widgets/peers_view.h"

class AddressBookPeersView : public BasePeersView {
 public:
  explicit AddressBookPeersView(engine::Engine& window, QWidget* parent = nullptr);

  // Whether a peer with these tags is shown for the selection: everyone without a selection; with "Untagged"
  // the peers without tags too; else those with every named tag (intersection) or with any (union).
  static bool _hitTag(const std::vector<std::string>& selectedTags, const QStringList& peerTags, bool intersection);

 private:
  void followCurrentBook();

  engine::Engine& window_;
  engine::Subscription book_;
  std::vector<engine::Subscription> model_;
};
