#pragma once
// The ID field's suggestions: the merged list of known peers, the rule that picks the candidates for a typed
// text, and one suggestion row. The loader reads the core's stored peers until the peers part brings the
// merged recent, discovered and address-book lists.
#include <QPushButton>
#include <functional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "models/ab_model.h"
#include "models/group_model.h"

namespace engine {
class Engine;
}

namespace common {

// A QObject so that its loading can watch it with engine::guard.
class AllPeersLoader : public QObject {
 public:
  explicit AllPeersLoader(engine::Engine& window) : window_(window) {}
  std::vector<models::Peer> peers;
  bool loaded = false;
  bool loading = false;

  void init(std::function<void()> onChanged) { onChanged_ = std::move(onChanged); }
  QCoro::Task<> getAllPeers();
  void queryOnlines(const std::vector<models::Peer>&) {}
  void clear();

 private:
  engine::Engine& window_;
  std::function<void()> onChanged_;
};

// The query of a typed text: without blanks when that is an integer, else as typed; lower-cased.
std::string autocompleteQuery(const std::string& text);
// The peers, in order, whose lower-cased id, username, hostname or alias contains the query.
std::vector<models::Peer> autocompleteMatches(const std::vector<models::Peer>& peers, const std::string& query);
// The list's height limit for n candidates, within 0 … 200.
int autocompleteListHeight(size_t n);

// One suggestion row: the formatted ID and the name; pressing it chooses the peer.
class AutocompletePeerTile : public QPushButton {
 public:
  AutocompletePeerTile(models::Peer peer, std::function<void(const models::Peer&)> onSelect, QWidget* parent = nullptr);
  const models::Peer& peer() const { return peer_; }

 private:
  models::Peer peer_;
};

}  // namespace common
