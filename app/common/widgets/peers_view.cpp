/*
 * Turns a peer model into a filtered, sorted and searched grid of cards and polls the online
 * states of the cards in view. Changes of the model, the search text or the sort key go through
 * scheduleMatch, which folds a burst into one match(); that picks the empty page or the grid.
 * Independently, the grid reports card visibility, and a 300 ms timer lets tick() decide when to
 * query the core. Search text and sort key are globals of the engine, so its views share them. The
 * subclasses bind one model each and ask the core to load it.
 */
#include "common/widgets/peers_view.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>
#include <numeric>
#include <optional>

#include "common/common.h"
#include "models/global_ffi.h"
#include "common/widgets/busy_indicator.h"
#include "common/widgets/peer_icons.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/manual_clock.h"
#include "models/model.h"
#include "models/peer_model.h"
#include "models/peer_tab_model.h"
#include "models/platform_model.h"

using models::Peer;
using models::PeerTabIndex;
using namespace std::chrono_literals;

namespace peers_view {

namespace {

struct ViewGlobals {
  engine::Observable<QString> searchText;
  // Empty until the stored key has been read, which keeps "not read yet" apart from a stored empty
  // string.
  std::optional<engine::Observable<QString>> sort;
};

void storeSort(engine::Engine& window, const QString& key) {
  engine::spawn(models::platformFFI(window).ffiBind().setLocalUiOption("peer-sorting", key.toStdString()));
}

// Sorts the peers in place by one key per peer, keeping equal keys in their order.
template <typename Key>
void sortBy(std::vector<Peer>& peers, Key key) {
  using K = decltype(key(peers.front()));
  // Each key is computed once and not again in every comparison, which matters for the lower-cased
  // strings. Indices are sorted, then the peers are moved once: keys b, a, a give the order 1, 2,
  // 0, with the two equal ones still in sequence.
  std::vector<K> keys;
  keys.reserve(peers.size());
  for (const Peer& peer : peers) keys.push_back(key(peer));
  std::vector<size_t> order(peers.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
  std::vector<Peer> sorted;
  sorted.reserve(peers.size());
  for (size_t i : order) sorted.push_back(std::move(peers[i]));
  std::move(sorted.begin(), sorted.end(), peers.begin());
}

}  // namespace

const std::vector<QString>& peerSortTypes() {
  static const std::vector<QString> types = {"Remote ID", "Remote Host", "Username", "Status"};
  return types;
}

engine::Observable<QString>& peerSearchText(engine::Engine& window) { return window.global<ViewGlobals>().searchText; }

engine::Observable<QString>& peerSort(engine::Engine& window) {
  auto& globals = window.global<ViewGlobals>();
  // Storage is read only on the first call; afterwards the observable is the source, and whoever
  // changes it must store the key as well.
  if (!globals.sort) {
    globals.sort.emplace(QString::fromStdString(models::platformFFI(window).ffiBind().getLocalUiOption("peer-sorting")));
  }
  return *globals.sort;
}

std::vector<const Peer*> matchPeers(engine::Engine& window, std::vector<Peer>& peers, bool keepOrder, PeerTabIndex tab,
                                    const QString& searchText, const QString& sortKey) {
  QString key = sortKey;
  const auto& types = peerSortTypes();
  if (std::find(types.begin(), types.end(), key) == types.end()) {
    storeSort(window, "Remote ID");
    key = "Remote ID";
  }
  if (!keepOrder && !peers.empty()) {
    if (key == "Remote ID") {
      sortBy(peers, [](const Peer& p) { return p.getId(); });
    } else if (key == "Remote Host") {
      sortBy(peers, [](const Peer& p) { return p.hostname.toLower(); });
    } else if (key == "Username") {
      sortBy(peers, [](const Peer& p) { return p.username.toLower(); });
    } else {
      // Online peers get the smaller key and come first; within both groups the incoming order
      // stays.
      sortBy(peers, [](const Peer& p) { return p.online ? 0 : 1; });
    }
  }
  const QString search = searchText.trimmed().toLower();
  std::vector<const Peer*> result;
  result.reserve(peers.size());
  for (const Peer& peer : peers) {
    // The result points into peers, so it holds only until that vector is changed or sorted again.
    if (search.isEmpty() || common::matchPeer(search, peer, tab)) result.push_back(&peer);
  }
  return result;
}

}  // namespace peers_view

namespace common {

// Looks for the text anywhere in a field, so "fice" finds a host named "Office-PC". Only the
// fields are lowered here, not the search text.
bool matchPeer(const QString& searchLower, const Peer& peer, PeerTabIndex tab) {
  if (searchLower.isEmpty()) return true;
  for (const QString* field : {&peer.id, &peer.hostname, &peer.username, &peer.alias}) {
    if (field->toLower().contains(searchLower)) return true;
  }
  return (tab == PeerTabIndex::ab || tab == PeerTabIndex::group) && peer.note.toLower().contains(searchLower);
}

}  // namespace common

namespace {

using models::tabModel;

// The tip is chosen by the model's load event, not by the tab; an event not listed here gets the
// general "Empty".
const char* emptyTipKey(const std::string& loadEvent) {
  if (loadEvent == "load_recent_peers") return "empty_recent_tip";
  if (loadEvent == "load_fav_peers") return "empty_favorite_tip";
  if (loadEvent == "load_lan_peers") return "empty_lan_tip";
  if (loadEvent == "load_address_book_peers") return "empty_address_book_tip";
  return "Empty";
}

// Asks the core whether the public server is in use and then hands the answer to begin, which
// starts the polling. The view may go away during the wait, so the call is awaited through the
// guard. If the call throws, publicServer keeps its initial true and begin still runs, with the
// longer interval and limited repeats.
QCoro::Task<> startLoop(BasePeersView* view, engine::Engine& window, std::function<void(BasePeersView*, bool)> begin) {
  auto alive = engine::guard(view, window);
  bool publicServer = true;
  try {
    publicServer = co_await alive(models::platformFFI(window).ffiBind().mainIsUsingPublicServer());
  } catch (const std::exception&) {
    // the public server's pace
  }
  begin(view, publicServer);
}

// The sad face of an empty list, drawn in the text colour of the look it is shown in.
class EmptyListIcon : public QLabel {
 public:
  explicit EmptyListIcon(QWidget* parent) : QLabel(parent) {
    setObjectName("emptyIcon");
    draw();
  }

 protected:
  void changeEvent(QEvent* event) override {
    // The pixmap has its colour painted in, so a new palette shows only after drawing again.
    if (event->type() == QEvent::PaletteChange) draw();
    QLabel::changeEvent(event);
  }

 private:
  void draw() { setPixmap(peer_icons::icon("sad", 40, palette().windowText().color())); }
};

}  // namespace

BasePeersView::BasePeersView(engine::Engine& window, models::Peers& peers, PeerTabIndex tab, Filter filter,
                             QWidget* parent)
    : QStackedWidget(parent),
      window_(window),
      peers_(peers),
      tab_(tab),
      filter_(std::move(filter)),
      _lastVisibilityChange(engine::clockNow()),
      _lastPeriodicQuery(engine::clockNow()) {
  progress_ = new QWidget(this);
  auto* progressLayout = new QVBoxLayout(progress_);
  progressLayout->addWidget(new common::BusyIndicator(progress_), 0, Qt::AlignCenter);
  addWidget(progress_);

  empty_ = new QWidget(this);
  auto* emptyLayout = new QVBoxLayout(empty_);
  emptyLayout->addStretch();
  auto* icon = new EmptyListIcon(empty_);
  emptyLayout->addWidget(icon, 0, Qt::AlignHCenter);
  auto* tip = new QLabel(QString::fromStdString(common::translate(window, emptyTipKey(peers.loadEvent))), empty_);
  tip->setObjectName("emptyTip");
  emptyLayout->addWidget(tip, 0, Qt::AlignHCenter);
  emptyLayout->addStretch();
  addWidget(empty_);

  grid_ = new LazyPeerGrid(
      [this](const Peer& peer, QWidget* into) { return new PeerCard(window_, peer, tab_, into); },
      [this](const QString& key, double fraction) { onVisibilityChanged(key, fraction); }, this);
  grid_->setLook(peer_card::peerCardUiType(window).get());
  addWidget(grid_);
  // The busy page stays up until the first match(), which is posted below and so runs after
  // construction.
  setCurrentWidget(progress_);

  auto again = [this] { scheduleMatch(); };
  // The subscriptions are kept as members because their callbacks use this view. Model, search and
  // sort share one callback; a change of the card look needs no new match and goes straight to the
  // grid.
  subscriptions_.push_back(peers_.listen(again));
  subscriptions_.push_back(peers_view::peerSearchText(window).listen(again));
  subscriptions_.push_back(peers_view::peerSort(window).listen(again));
  subscriptions_.push_back(
      peer_card::peerCardUiType(window).listen([this] { grid_->setLook(peer_card::peerCardUiType(window_).get()); }));
  scheduleMatch();

  // The timer is created only once the server kind is known, so tick() does not run with an
  // undecided interval. The first tick comes at once, the others every 300 ms.
  engine::spawn(startLoop(this, window, [](BasePeersView* view, bool publicServer) {
    view->publicServer_ = publicServer;
    if (!publicServer) view->_periodicInterval = 6000ms;
    view->tick();
    view->loop_ = std::make_unique<engine::PeriodicTimer>(view, 300ms, [view] { view->tick(); });
  }));
}

// Stops the ticks first, while the fields that tick() reads still exist.
BasePeersView::~BasePeersView() { loop_.reset(); }

// Prefixes the id with the list's name, so the same peer has different card keys in differently
// named lists. _peerId reverses this.
QString BasePeersView::_cardId(const QString& id) const { return QString::fromStdString(peers_.name) + id; }

QString BasePeersView::_peerId(const QString& key) const {
  QString id = key;
  // remove() drops every occurrence of the name, so this gives back the id only if the id itself
  // does not contain the name.
  return id.remove(QString::fromStdString(peers_.name));
}

QString BasePeersView::emptyTip() const {
  return currentWidget() == empty_ ? empty_->findChild<QLabel*>("emptyTip")->text() : QString();
}

void BasePeersView::scheduleMatch() {
  // Several changes before the posted call runs lead to one match. The flag is cleared before
  // match(), so a change made during it can schedule the next one.
  if (matchPending_) return;
  matchPending_ = true;
  // Posted to the view itself: it does not run once the view is gone.
  engine::post(this, [this] {
    matchPending_ = false;
    match();
  });
}

void BasePeersView::match() {
  std::vector<Peer>& all = peers_.peers();
  // Only an empty model brings up the empty page. A filter or search that leaves nothing shows the
  // grid without cards.
  if (all.empty()) {
    tabModel(window_).setCurrentTabCachedPeers({});
    grid_->setPeers({}, nullptr);
    setCurrentWidget(empty_);
    return;
  }
  std::vector<Peer>* work = &all;
  // With a filter, sorting reorders this copy and leaves the model's list alone; without one, the
  // model's own list is sorted in place.
  if (filter_) {
    filtered_.clear();
    std::copy_if(all.begin(), all.end(), std::back_inserter(filtered_), filter_);
    work = &filtered_;
  }
  std::vector<const Peer*> shown =
      peers_view::matchPeers(window_, *work, peers_.loadEvent == "load_recent_peers", tab_,
                             peers_view::peerSearchText(window_).get(), peers_view::peerSort(window_).get());
  // Cut after searching and sorting, so the first 1000 in sort order remain.
  if (shown.size() > peers_view::kMaxShownPeers) shown.resize(peers_view::kMaxShownPeers);
  std::vector<Peer> cached;
  cached.reserve(shown.size());
  for (const Peer* peer : shown) cached.push_back(*peer);
  tabModel(window_).setCurrentTabCachedPeers(std::move(cached));
  grid_->setPeers(shown, [this](const Peer& peer) { return _cardId(peer.id); });
  setCurrentWidget(grid_);
  // After a load, all shown peers count as visible until the grid reports otherwise, so their
  // states are requested at once without waiting for the scroll delay in tick().
  if (peers_.event() == models::UpdateEvent::load) {
    _visibleIds.clear();
    for (const Peer* peer : shown) _visibleIds.insert(peer->id);
    _queryOnlines(true);
  }
}

void BasePeersView::onVisibilityChanged(const QString& cardKey, double fraction) {
  const QString id = _peerId(cardKey);
  if (fraction > 0.00001) {
    _visibleIds.insert(id);
  } else {
    _visibleIds.erase(id);
  }
  // Every report restarts the quiet period, even one that leaves the set unchanged.
  _lastVisibilityChange = engine::clockNow();
}

void BasePeersView::query(const std::set<QString>& ids) {
  std::vector<std::string> list;
  for (const QString& id : ids) list.push_back(id.toStdString());
  engine::spawn(models::platformFFI(window_).ffiBind().queryOnlines(list));
}

// Queries the visible peers and remembers the set as queried, which moves tick() to its periodic
// branch. Outside a load, the last periodic query is dated back by one interval, so the next tick
// may repeat at once: at 50 s with a 20 s interval it becomes 30 s, and the tick at 50.3 s finds
// the interval over. An empty set sends nothing and leaves the repeat count alone.
void BasePeersView::_queryOnlines(bool causedByLoad) {
  if (!_visibleIds.empty()) {
    query(_visibleIds);
    _periodicQueryCount = 0;
  }
  _queriedIds = _visibleIds;
  if (causedByLoad) {
    _lastVisibilityChange = engine::clockNow();
  } else {
    _lastPeriodicQuery = engine::clockNow() - _periodicInterval;
  }
}

void BasePeersView::tick() {
  const auto now = engine::clockNow();
  // While the visible set equals the queried one, queries repeat at the interval. On the public
  // server they stop after three until focus returns or a new set is queried; on another server
  // they go on while the window is active.
  if (_visibleIds == _queriedIds) {
    if (_windowActive && (_periodicQueryCount < 3 || !publicServer_) && now - _lastPeriodicQuery >= _periodicInterval &&
        !_visibleIds.empty()) {
      query(_visibleIds);
      _lastPeriodicQuery = now;
      ++_periodicQueryCount;
    }
  } else if (now - _lastVisibilityChange > 1000ms) {
    // A changed set is queried only after more than a second without visibility reports, so
    // scrolling does not send a query for each card passing by. This does not depend on the window
    // being active.
    _queryOnlines(false);
  }
}

void BasePeersView::onWindowFocus() {
  _periodicQueryCount = 0;
  _windowActive = true;
}

void BasePeersView::onWindowBlur() {
  // Three is the limit tested in tick(), so the repeats count as used up; the inactive flag also
  // halts them where that limit does not apply.
  _periodicQueryCount = 3;
  _windowActive = false;
}

void BasePeersView::showEvent(QShowEvent* event) {
  QStackedWidget::showEvent(event);
  // The top-level window is known only when shown and differs after a move to another window, so
  // it is compared at each show and the filter moved along.
  QWidget* top = window();
  if (top == watchedWindow_) return;
  if (watchedWindow_) watchedWindow_->removeEventFilter(this);
  watchedWindow_ = top;
  top->installEventFilter(this);
}

bool BasePeersView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == watchedWindow_) {
    if (event->type() == QEvent::WindowActivate) onWindowFocus();
    if (event->type() == QEvent::WindowDeactivate) onWindowBlur();
  }
  return QStackedWidget::eventFilter(watched, event);
}

RecentPeersView::RecentPeersView(engine::Engine& window, QWidget* parent)
    : BasePeersView(window, *models::globalFFI(window).recentPeersModel, PeerTabIndex::recent, nullptr, parent) {
  // Sent after the base constructor has subscribed to the model, so the change this load brings is
  // not missed. The favourite and discovered lists rely on the same order.
  engine::spawn(models::platformFFI(window).ffiBind().mainLoadRecentPeers());
}

FavoritePeersView::FavoritePeersView(engine::Engine& window, QWidget* parent)
    : BasePeersView(window, *models::globalFFI(window).favoritePeersModel, PeerTabIndex::fav, nullptr, parent) {
  engine::spawn(models::platformFFI(window).ffiBind().mainLoadFavPeers());
}

DiscoveredPeersView::DiscoveredPeersView(engine::Engine& window, QWidget* parent)
    : BasePeersView(window, *models::globalFFI(window).lanPeersModel, PeerTabIndex::lan, nullptr, parent) {
  auto& core = models::platformFFI(window).ffiBind();
  // Both calls start without waiting for each other, so nothing here may depend on which ends
  // first.
  engine::spawn(core.mainLoadLanPeers());
  engine::spawn(core.mainDiscover());
}
