#pragma once
// The peers of one tab as cards: filtered, sorted, narrowed by the shared search text, at most 1000 of
// them, built as they come into view; the online states of the cards in view are kept fresh.
#include <QPointer>
#include <QStackedWidget>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "common/widgets/lazy_peer_grid.h"
#include "engine/reactive.h"
#include "engine/ui_tasks.h"
#include "models/peer_model.h"
#include "models/peer_tab_model.h"

namespace engine {
class Engine;
}

namespace peers_view {

// The sort keys, in menu order: "Remote ID", "Remote Host", "Username", "Status".
const std::vector<QString>& peerSortTypes();
// The search text every view applies.
engine::Observable<QString>& peerSearchText(engine::Engine& window);
// The sort key, read from "peer-sorting" at first use.
engine::Observable<QString>& peerSort(engine::Engine& window);
inline constexpr size_t kMaxShownPeers = 1000;

// Sorts the list in place (except in the recent tab) and answers the peers that match the search text, in
// sorted order. An unknown sort key sorts by "Remote ID" and stores that key.
std::vector<const models::Peer*> matchPeers(engine::Engine& window, std::vector<models::Peer>& peers,
                                            bool keepOrder, models::PeerTabIndex tab, const QString& searchText,
                                            const QString& sortKey);

}  // namespace peers_view

namespace common {

// searchLower must already be in lower case; notes count only in the address-book and group tabs.
bool matchPeer(const QString& searchLower, const models::Peer& peer, models::PeerTabIndex tab);

}  // namespace common

class BasePeersView : public QStackedWidget {
 public:
  using Filter = std::function<bool(const models::Peer&)>;
  BasePeersView(engine::Engine& window, models::Peers& peers, models::PeerTabIndex tab, Filter filter = nullptr,
                QWidget* parent = nullptr);
  ~BasePeersView() override;

  void onVisibilityChanged(const QString& cardKey, double fraction);
  void _queryOnlines(bool causedByLoad);
  // The main window's focus and blur.
  void onWindowFocus();
  void onWindowBlur();

  QString _cardId(const QString& id) const;
  QString _peerId(const QString& key) const;
  const std::set<QString>& visibleIds() const { return _visibleIds; }
  LazyPeerGrid* grid() const { return grid_; }
  // The text shown for an empty list, or empty while the list has peers.
  QString emptyTip() const;
  bool waiting() const { return currentWidget() == progress_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  // Filters, sorts and shows the peers again on the next loop turn.
  void scheduleMatch();

 private:
  void match();
  void tick();
  QCoro::Task<> _startCheckOnlines();
  void query(const std::set<QString>& ids);

  engine::Engine& window_;
  models::Peers& peers_;
  models::PeerTabIndex tab_;
  Filter filter_;
  std::vector<models::Peer> filtered_;
  QWidget* progress_ = nullptr;
  QWidget* empty_ = nullptr;
  LazyPeerGrid* grid_ = nullptr;
  bool matchPending_ = false;
  bool shownOnce_ = false;
  std::vector<engine::Subscription> subscriptions_;
  std::set<QString> _visibleIds;
  std::set<QString> _queriedIds;
  std::chrono::milliseconds _lastVisibilityChange;
  std::chrono::milliseconds _lastPeriodicQuery;
  int _periodicQueryCount = 0;
  bool _windowActive = true;
  bool publicServer_ = true;
  std::chrono::milliseconds _periodicInterval{20000};
  std::unique_ptr<engine::PeriodicTimer> loop_;
  QPointer<QWidget> watchedWindow_;
};

// The three lists that the core sends; each asks the core for its list when it is made.
class RecentPeersView : public BasePeersView {
 public:
  explicit RecentPeersView(engine::Engine& window, QWidget* parent = nullptr);
};
class FavoritePeersView : public BasePeersView {
 public:
  explicit FavoritePeersView(engine::Engine& window, QWidget* parent = nullptr);
};
class DiscoveredPeersView : public BasePeersView {
 public:
  explicit DiscoveredPeersView(engine::Engine& window, QWidget* parent = nullptr);
};
