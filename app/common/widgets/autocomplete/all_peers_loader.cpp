/*
 * Joins four peer sources into one list and lays the online states from the core over it. After
 * init, each change of a source runs _mergeAllPeers, which rebuilds the list and passes the change
 * to the page. Queries go the other way: queryOnlines delays and filters them, _query sends them,
 * and the answer comes separately as an event to _updateOnlineState. After clear, late callbacks
 * do nothing until init is called again.
 */
#include "common/widgets/autocomplete/all_peers_loader.h"

#include <QDebug>
#include <QPointer>

#include "models/global_ffi.h"
#include "common/widgets/autocomplete.h"
#include "engine/lifetime_guard.h"
#include "engine/manual_clock.h"
#include "models/ab_model.h"
#include "models/group_model.h"
#include "models/model.h"
#include "models/peer_model.h"
#include "models/platform_model.h"

namespace {

using models::core;

}  // namespace

AllPeersLoader::AllPeersLoader(engine::Engine& window) : window_(window) {
  engine::Engine* w = &window_;
  _queryFn = [w](std::vector<std::string> ids) { return core(*w).queryOnlines(ids); };
}

AllPeersLoader::~AllPeersLoader() { clear(); }

void AllPeersLoader::init(PageUpdate pageUpdate) {
  _pageUpdate = std::move(pageUpdate);
  _cleared = false;
  listening_ = true;
  models::FFI& ffi = models::globalFFI(window_);
  // Dropping the old subscriptions first keeps a second init from merging twice for one change.
  sourceSubscriptions_.clear();
  sourceSubscriptions_.push_back(ffi.recentPeersModel->listen([this] { _mergeAllPeers(); }));
  sourceSubscriptions_.push_back(ffi.lanPeersModel->listen([this] { _mergeAllPeers(); }));
  ffi.abModel->addPeerUpdateListener([this] { _mergeAllPeers(); });
  ffi.groupModel->addPeerUpdateListener(_handlerName, [this] { _mergeAllPeers(); });
  // The event handler stays registered across repeated calls of init; only clear removes it and
  // resets the flag.
  if (registeredOnlines_) return;
  // The handler holds a QPointer, which turns null when the loader is destroyed, so a late event
  // is dropped.
  QPointer<AllPeersLoader> self(this);
  registeredOnlines_ = models::platformFFI(window_).registerEventHandler(
      "callback_query_onlines", _handlerName, [self](const nlohmann::json& payload) -> QCoro::Task<> {
        if (self) self->_updateOnlineState(payload);
        co_return;
      });
}

QCoro::Task<> AllPeersLoader::getAllPeers() {
  if (peersLoaded || peersLoading) co_return;
  peersLoading = true;
  models::FFI& ffi = models::globalFFI(window_);
  // The loads are started, not awaited. The merge below takes what is there already, and the
  // listeners set in init merge again when the lists change.
  if (ffi.recentPeersModel->peers().empty()) engine::spawn(core(window_).mainLoadRecentPeers());
  if (ffi.lanPeersModel->peers().empty()) engine::spawn(core(window_).mainLoadLanPeers());
  _mergeAllPeers();
}

void AllPeersLoader::_mergeAllPeers() {
  if (_cleared) return;
  models::FFI& ffi = models::globalFFI(window_);
  peers = autocomplete::mergeAutocompletePeers(ffi.abModel->allPeers(), *ffi.groupModel->peers,
                                               ffi.lanPeersModel->peers(), ffi.recentPeersModel->peers(),
                                               ffi.recentPeersModel->ids());
  // The list was rebuilt from the sources, so the latest answer has to be applied to it again.
  _applyLastOnlineState(peers);
  _scheduleSetState([this] {
    peersLoading = false;
    peersLoaded = true;
  });
}

void AllPeersLoader::queryOnlines(const std::vector<models::Peer>& candidates) {
  if (_cleared) return;
  _lastCandidates = candidates;
  const std::vector<QString> list = autocomplete::autocompleteOnlineQueryIds(candidates);
  // Compared as a set, so the same candidates in another order count as the same query.
  std::set<QString> ids(list.begin(), list.end());
  // Raised before the early returns, so a pending query for older candidates is dropped even when
  // nothing new is asked.
  ++_queryTimer;
  if (ids.empty()) return;
  // The time is that of the last query that returned. With one at 1000 ms, the same IDs are
  // skipped at 4000 ms and asked again from 6000 ms on; other IDs are not held back.
  const bool recent = _lastQueryTime && engine::clockNow() - *_lastQueryTime < kQueryRepeatAfter;
  if ((ids == _lastQueryIds && recent) || ids == _queryUnderWay) return;
  engine::singleShot(this, kQueryDelay, [this, list, timer = ++_queryTimer] {
    if (timer == _queryTimer) engine::spawn(_query(list));
  });
}

QCoro::Task<> AllPeersLoader::_query(std::vector<QString> ids) {
  auto alive = engine::guard(this);
  std::vector<std::string> sent;
  for (const QString& id : ids) sent.push_back(id.toStdString());
  const std::set<QString> asked(ids.begin(), ids.end());
  _queryUnderWay = asked;
  try {
    co_await alive(_queryFn(sent));
  } catch (const std::exception& error) {
    qDebug().noquote() << "query autocomplete online state failed: " << error.what();
    // A failed query leaves _lastQueryIds and _lastQueryTime as they were, so it does not block a
    // new try with the same IDs.
    _queryUnderWay.reset();
    co_return;
  }
  _queryUnderWay.reset();
  if (_cleared) co_return;
  _lastQueryIds = asked;
  _lastQueryTime = engine::clockNow();
}

void AllPeersLoader::_updateOnlineState(const nlohmann::json& payload) {
  if (_cleared) return;
  // A missing field becomes a JSON null, which _splitPeerIds turns into an empty set.
  auto field = [&payload](const char* key) { return payload.contains(key) ? payload[key] : nlohmann::json(); };
  _onlineIds = _splitPeerIds(field("onlines"));
  _offlineIds = _splitPeerIds(field("offlines"));
  // Both lists are updated before the test; calling the second inside the || would skip it
  // whenever the first had changed.
  const bool peersChanged = _applyLastOnlineState(peers);
  const bool candidatesChanged = _applyLastOnlineState(_lastCandidates);
  if (peersChanged || candidatesChanged) _scheduleSetState([] {});
}

bool AllPeersLoader::_applyLastOnlineState(std::vector<models::Peer>& list) const {
  return autocomplete::updateAutocompletePeerOnlineStates(list, _offlineIds, _onlineIds);
}

std::set<QString> AllPeersLoader::_splitPeerIds(const nlohmann::json& value) {
  std::set<QString> ids;
  if (!value.is_string()) return ids;
  for (const QString& part : QString::fromStdString(value.get<std::string>()).split(',', Qt::SkipEmptyParts)) {
    ids.insert(part);
  }
  return ids;
}

void AllPeersLoader::_scheduleSetState(const std::function<void()>& change) {
  if (_cleared) return;
  if (_pageUpdate) {
    _pageUpdate(change);
  } else {
    change();
  }
}

// The destructor runs this too, so it must bear repeated calls: listening_ lets the listeners be
// removed just once per init. The new timer number stops a delayed query that has not started yet.
void AllPeersLoader::clear() {
  sourceSubscriptions_.clear();
  if (listening_) {
    listening_ = false;
    models::FFI& ffi = models::globalFFI(window_);
    ffi.abModel->removePeerUpdateListener();
    ffi.groupModel->removePeerUpdateListener(_handlerName);
    if (registeredOnlines_) models::platformFFI(window_).unregisterEventHandler("callback_query_onlines", _handlerName);
    registeredOnlines_ = false;
  }
  ++_queryTimer;
  _lastCandidates.clear();
  _pageUpdate = nullptr;
  _cleared = true;
}
