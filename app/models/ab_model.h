/*
 * Declares a change notifier that holds the account's books by name and answers most reads through
 * the current one. Accessors such as currentAbPeers and currentAbTags call current() afresh, so
 * their result depends on which book is selected at that moment. Pulls and changes are QCoro
 * coroutines, and the plain flags and counters are state that they share across suspension points.
 * The ab_model functions at the end take the engine instead of a model, so they can be called
 * without one.
 */
#pragma once
// The account's address books as the UI sees them: the book list (personal and shared books, or the one
// legacy book), the current book, every change forwarded to a book with its after-steps, the cache kept by the
// core and, in the main window, the sync of the current book with the recent sessions.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "engine/reactive.h"
#include "common/http_service.h"
#include "engine/ui_tasks.h"
#include "models/ab_profile.h"
#include "models/base_ab.h"
#include "models/legacy_ab.h"
#include "models/peer_model.h"

namespace engine {
class Engine;
}

namespace models {

// The engine is held by reference and must outlive the model. That reference and the unique_ptr
// members also keep the model from being copied.
class AbModel : public engine::ChangeNotifier {
 public:
  explicit AbModel(engine::Engine& window);
  ~AbModel() override;

  // The books in insertion order; the model notifies when the map changes.
  std::vector<std::pair<std::string, std::shared_ptr<BaseAb>>> abByName;
  // Holds a name, not a pointer, so removing or renaming an entry in abByName does not by itself
  // change this value.
  engine::Observable<std::string> currentAbName;
  std::shared_ptr<DummyAb> placeholderAb;
  engine::Observable<std::string> listPullError;
  // An unset optional is distinct from an empty text, so test has_value() before reading it.
  std::optional<std::string> personalBookGuid;
  engine::Observable<bool> legacyAbMode{false};
  engine::Observable<bool> sortTagsFlag{false};
  engine::Observable<bool> filterByIntersectionFlag{false};
  // Starts true, unlike the other flags here. It and the plain members below are not Observable,
  // so assigning them wakes no observer.
  bool fullRecentSyncPending = true;
  bool recentSyncRunning = false;
  long long syncTickCount = 0;
  bool cacheLoadTried = false;
  bool pulledOnce = false;
  bool profileListPulled = false;
  long long maxPeersPerAb = 0;
  bool modelPullRunning = false;
  std::unique_ptr<Peers> peersModel;

  // Returns a reference, so a caller cannot test it for a missing book. The reference owns
  // nothing: code that suspends while books may be replaced should hold the shared_ptr from book()
  // instead.
  BaseAb& current() const;
  std::shared_ptr<BaseAb> book(const std::string& name) const;
  // The observable belongs to the book that is current now. After a switch, a reference obtained
  // earlier still points into the previous book, so call again.
  engine::Observable<bool>& currentAbLoading() const { return current().loadingIndicator; }
  engine::Observable<std::string>& currentAbPushError() const { return current().pushErrorText; }
  engine::Observable<std::string>& abPullError() const;
  bool currentAbEmpty() const;
  Peers::PeerList currentAbPeers() const { return current().abPeers; }
  const std::vector<std::string>& currentAbTags() const { return current().abTags; }
  // A const method that hands out a mutable reference: writing through it changes the current
  // book's selection directly, and this accessor sends no notification.
  std::vector<std::string>& selectedTags() const { return current().abSelectedTags; }

  // Never fails; none pulls only what is not pulled yet.
  QCoro::Task<> pullAb(std::optional<ForcePullAb> force = std::nullopt, bool quiet = false);
  QCoro::Task<> setCurrentName(std::string name);
  void trySetCurrentToLast();
  std::vector<std::string> addressBookNames() const;
  std::string translatedName(const std::string& name) const;
  std::vector<std::string> addressBooksCanWrite() const;
  bool isCurrentAbFull();
  void clearPullErrors();
  void unsetSelectedTags();
  QCoro::Task<> setShouldAsync(bool value);
  // There is one peerUpdateListener_ member and removal takes no argument, so listeners cannot be
  // told apart when removing.
  void addPeerUpdateListener(std::function<void()> listener);
  void removePeerUpdateListener();

  // The pointer is non-owning. Do not keep it across a pull or change that may rebuild the book's
  // peers.
  const Peer* find(const std::string& id) const;
  bool idContainByCurrent(const std::string& id) const;
  std::vector<std::string> idExistIn(const std::string& id) const;
  std::string getPeerNote(const std::string& id) const;
  QStringList getPeerTags(const std::string& id) const;
  std::vector<Peer> allPeers() const;
  uint32_t getCurrentAbTagColor(const std::string& tag) const;
  std::optional<std::string> getdefaultSharedPassword() const;

  // The coroutines here take texts and lists by value, so the coroutine frame owns them. A
  // reference could dangle once the caller's temporary is gone and the task is still suspended.
  QCoro::Task<std::optional<std::string>> addIdToCurrent(std::string id, std::string alias, std::string password,
                                                         std::vector<std::string> tags, std::string note);
  QCoro::Task<std::optional<std::string>> addPeersTo(std::vector<AbJson> peers, std::string name);
  QCoro::Task<bool> changeTagForPeers(std::vector<std::string> ids, std::vector<std::string> tags);
  QCoro::Task<bool> deletePeers(std::vector<std::string> ids);
  QCoro::Task<bool> addTags(std::vector<std::string> tags);
  QCoro::Task<bool> deleteTag(std::string tag);
  QCoro::Task<bool> setTagColor(std::string tag, uint32_t color);
  QCoro::Task<bool> renameTag(std::string oldName, std::string newName);
  QCoro::Task<bool> changeAlias(std::string id, std::string alias);
  QCoro::Task<bool> changeNote(std::string id, std::string note);
  QCoro::Task<bool> changeSharedPassword(std::string name, std::string id, std::string password);
  QCoro::Task<bool> changePersonalHashPassword(std::string id, std::string hash);
  QCoro::Task<> pullNonLegacyAfterChange(std::optional<std::string> name = std::nullopt);

  QCoro::Task<> reset();
  QCoro::Task<> loadCache();
  // Returns void, unlike loadCache, so a caller cannot await it or learn from it whether the cache
  // was written.
  void _saveCache();
  // The "ab_entries" list as JSON text.
  std::string _serializeCache() const;
  void _deserializeCache(const AbJson& data);
  void _refreshTab();
  void _callbackPeerUpdate();
  QCoro::Task<> _syncFromRecent();

 private:
  QCoro::Task<> _pullAb(std::optional<ForcePullAb> force, bool quiet);
  QCoro::Task<> _pullList(std::optional<ForcePullAb> force, bool quiet);
  QCoro::Task<bool> _getPersonalAbGuid(bool quiet);
  QCoro::Task<bool> _getAbSettings(bool quiet);
  // The profiles are filled through a reference, so the caller's vector must stay alive until this
  // task has finished.
  QCoro::Task<bool> _getSharedAbProfiles(std::vector<AbProfile>& profiles, bool quiet);
  void _setListPullError(const std::string& error, bool quiet, std::optional<int> statusCode);
  // abByName is a vector of pairs, which enforces no unique names. Whether to replace or append
  // has to be decided in code.
  void _putBook(const std::string& name, std::shared_ptr<BaseAb> book);
  // Erasing from a vector invalidates iterators, so do not call this from inside a loop over
  // abByName.
  void _removeBooksExcept(const std::function<bool(const std::string&)>& keep);
  QCoro::Task<> _syncFromRecentWithoutLock();
  QCoro::Task<std::vector<Peer>> _getRecentPeers();
  QCoro::Task<> _checkReadded(std::vector<std::string> ids);
  void _onSyncTick();

  engine::Engine& window_;
  std::function<void()> peerUpdateListener_;
  // Members are destroyed in reverse order of declaration: timerContext_ goes before syncTimer_,
  // and both before peerUpdateListener_, unless the destructor body resets them earlier. Keep this
  // in mind when reordering.
  std::unique_ptr<engine::PeriodicTimer> syncTimer_;
  std::unique_ptr<QObject> timerContext_;
};

namespace ab_model {
bool shouldSyncAb(engine::Engine& window);
bool shouldSortTags(engine::Engine& window);
bool filterAbTagByIntersection(engine::Engine& window);
void _setEmptyBody(http_service::Headers& headers);
}  // namespace ab_model

}  // namespace models
