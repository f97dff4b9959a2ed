#pragma once
// The ID field's source of suggestions: the peers of the address books, the accessible devices, the discovered
// peers and the recent sessions merged into one list without repeats, kept current while they change, and the
// online states of the suggestions on screen, asked 300 ms after the last change and not again for the same IDs
// within 5 seconds.
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include "engine/reactive.h"
#include "engine/ui_tasks.h"
#include "models/peer_model.h"

namespace engine {
class Engine;
}

class AllPeersLoader : public QObject {
 public:
  using QueryFn = std::function<QCoro::Task<>(std::vector<std::string> ids)>;
  // Applies a change and rebuilds the page.
  using PageUpdate = std::function<void(const std::function<void()>& change)>;
  static constexpr std::chrono::milliseconds kQueryDelay{300};
  static constexpr std::chrono::milliseconds kQueryRepeatAfter{5000};

  explicit AllPeersLoader(engine::Engine& window);
  ~AllPeersLoader() override;

  std::vector<models::Peer> peers;
  bool peersLoading = false;
  bool peersLoaded = false;

  void init(PageUpdate pageUpdate);
  QCoro::Task<> getAllPeers();
  void queryOnlines(const std::vector<models::Peer>& candidates);
  void clear();
  // How a query is sent; the core's query_onlines at first.
  void setQueryFn(QueryFn queryFn) { _queryFn = std::move(queryFn); }

 private:
  void _mergeAllPeers();
  void _updateOnlineState(const nlohmann::json& payload);
  bool _applyLastOnlineState(std::vector<models::Peer>& list) const;
  static std::set<QString> _splitPeerIds(const nlohmann::json& value);
  void _scheduleSetState(const std::function<void()>& change);
  QCoro::Task<> _query(std::vector<QString> ids);

  engine::Engine& window_;
  std::set<QString> _lastQueryIds;
  std::optional<std::chrono::milliseconds> _lastQueryTime;  // none: never
  // The IDs of the query whose call has not returned yet: an answer may come first and redraw the page.
  std::optional<std::set<QString>> _queryUnderWay;
  // The pending delayed query is the one of this number; a new number cancels it.
  unsigned long _queryTimer = 0;
  std::vector<models::Peer> _lastCandidates;
  std::set<QString> _onlineIds;
  std::set<QString> _offlineIds;
  QueryFn _queryFn;
  PageUpdate _pageUpdate;
  bool _cleared = false;
  const std::string _handlerName = "AllPeersLoader";
  std::vector<engine::Subscription> sourceSubscriptions_;
  bool listening_ = false;
  bool registeredOnlines_ = false;
};
