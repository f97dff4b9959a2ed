/*
 * Keeps the account's address books as an ordered list of name and book, pulls them from the api
 * server and passes edits on to the right book. A pull first asks for the personal book's guid:
 * with one the server's profiles become the books, without one a single legacy book is used. The
 * selection is a name, looked up again at each use, with a placeholder book when nothing matches.
 * Most edits look up the book, await its write, pull it again unless it is the legacy one, and
 * save the cache. Since books can be dropped from the list during a wait, a coroutine holds its
 * book by shared pointer.
 */
#include "models/ab_model.h"

#include <QUrl>
#include <algorithm>

#include "common/common.h"
#include "common/formatting.h"
#include "models/global_ffi.h"
#include "common/server_error_text.h"
#include "common/toast.h"
#include "consts/consts.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "models/ab.h"
#include "models/account_answer.h"
#include "models/account_pages.h"
#include "models/model.h"
#include "models/peer_model.h"
#include "models/platform_model.h"
#include "models/user_model.h"
#include "utils/launch_state.h"

namespace models {

namespace {

using account_answer::debugLog;
using account_answer::RequestFailed;

UserModel& userModel(engine::Engine& window) { return *models::globalFFI(window).userModel; }

constexpr uint32_t kUntaggedColor = 0xFF489DFA;

// Makes the address-book tab's list reload from the current book.
QCoro::Task<> raiseLoadEvent(engine::Engine& window) {
  co_await platformFFI(window).tryHandle(nlohmann::json{{"name", "load_address_book_peers"}});
}

// A request of the address-book list routes: POST without a body.
QCoro::Task<http_service::Response> postEmpty(engine::Engine& window, QUrl url) {
  http_service::Headers headers = common::getHttpHeaders(window);
  headers["Content-Type"] = "application/json";
  ab_model::_setEmptyBody(headers);
  return http_service::post(window, std::move(url), std::move(headers));
}

// The thrown text of an answer: its "error", else the server's error text unless 200.
AbJson checkedAnswer(const http_service::Response& response) {
  std::string decoded;
  const AbJson answer = ab_model::_jsonDecodeRespMap(common::decodedBody(response, decoded), response.statusCode);
  if (auto error = answer.find("error"); error != answer.end()) throw RequestFailed(account_answer::errorText(*error));
  if (response.statusCode != 200) throw RequestFailed(common::serverErrorText(response.statusCode, response.body));
  return answer;
}

// An address-book route of the api server posted without a body: its checked answer, none on HTTP 404.
// status holds the answer's code once there is one, also when the answer is refused.
QCoro::Task<std::optional<AbJson>> postRoute(engine::Engine& window, std::string route, std::optional<int>& status) {
  auto alive = engine::guard(window);
  engine::Engine* w = &window;
  const QUrl url(QString::fromStdString(co_await alive(core(*w).mainGetApiServer()) + route));
  const http_service::Response response = co_await alive(postEmpty(*w, url));
  // Set before checkedAnswer can throw, so that the caller's catch block can pass the code to
  // _setListPullError, which signs out on 401.
  status = response.statusCode;
  // Tested before the body is read: a 404 page need not be JSON, and parsing it would turn an
  // unsupported route into an error.
  if (response.statusCode == 404) co_return std::nullopt;
  co_return checkedAnswer(response);
}

}  // namespace

namespace ab_model {

bool shouldSyncAb(engine::Engine& window) { return core(window).mainGetLocalOption("sync-ab-with-recent-sessions") == "Y"; }
bool shouldSortTags(engine::Engine& window) { return core(window).mainGetLocalOption("sync-ab-tags") == "Y"; }
bool filterAbTagByIntersection(engine::Engine& window) {
  return core(window).mainGetLocalOption("filter-ab-by-intersection") == "Y";
}
// States the missing body explicitly, because HTTP lets a server refuse a POST without a length
// (status 411).
void _setEmptyBody(http_service::Headers& headers) { headers["Content-Length"] = "0"; }

}  // namespace ab_model

// The peer list model receives a function instead of a list, so a later switch of the current book
// needs no new model. The sync timer exists in the main desktop window alone; other windows run no
// periodic sync with the recent sessions.
AbModel::AbModel(engine::Engine& window)
    : placeholderAb(std::make_shared<DummyAb>(window)),
      peersModel(std::make_unique<Peers>(window, [this] { return currentAbPeers(); }, "load_address_book_peers", "address book peer")),
      window_(window) {
  sortTagsFlag.set(ab_model::shouldSortTags(window));
  filterByIntersectionFlag.set(ab_model::filterAbTagByIntersection(window));
  if (utils::launchState(window).currentDesktopType == consts::DesktopType::main) {
    // The tick reads the window: its timer ends with the window, also when the model outlives it.
    syncTimer_ = std::make_unique<engine::PeriodicTimer>(&window, std::chrono::milliseconds(500),
                                                         [this] { _onSyncTick(); });
  }
}

AbModel::~AbModel() = default;

// Returns null for a name that is not held. The result shares ownership, so a coroutine may keep
// it across a wait even if reset() or _removeBooksExcept drops the book from the list.
std::shared_ptr<BaseAb> AbModel::book(const std::string& name) const {
  for (const auto& [held, book] : abByName) {
    if (held == name) return book;
  }
  return nullptr;
}

// The returned reference is kept alive by the list or by the placeholder, not by the caller. Don't
// hold it across a co_await: a pull or reset can remove the book. Take a shared pointer from
// book() for that.
BaseAb& AbModel::current() const {
  std::shared_ptr<BaseAb> found = book(currentAbName.get());
  return found ? *found : *placeholderAb;
}

// An error of the list pull goes before one of the current book. With "x" in listPullError and "y"
// in the book the caller gets the observable holding "x"; once the list's text is empty it gets
// the book's, whether that has a text or not.
engine::Observable<std::string>& AbModel::abPullError() const {
  auto& list = const_cast<engine::Observable<std::string>&>(listPullError);
  return list.get().empty() ? current().pullErrorText : list;
}

bool AbModel::currentAbEmpty() const { return current().abPeers->empty() && current().abTags.empty(); }

// A held name has its book replaced in place, which keeps its position, and a new name goes to the
// end. Names therefore stay unique, and addressBookNames keeps a steady order.
void AbModel::_putBook(const std::string& name, std::shared_ptr<BaseAb> next) {
  for (auto& [held, book] : abByName) {
    if (held == name) {
      book = std::move(next);
      notifyListeners();
      return;
    }
  }
  abByName.emplace_back(name, std::move(next));
  notifyListeners();
}

// Listeners are told only if something was removed, so a pull that finds the same books raises no
// change here.
void AbModel::_removeBooksExcept(const std::function<bool(const std::string&)>& keep) {
  const size_t before = abByName.size();
  std::erase_if(abByName, [&](const auto& entry) { return !keep(entry.first); });
  if (abByName.size() != before) notifyListeners();
}

// Gate for pulls: does nothing when the address book is disabled, nobody is logged in, a network
// error is set or a pull is running. Without force it runs once, until reset() clears pulledOnce.
QCoro::Task<> AbModel::pullAb(std::optional<ForcePullAb> force, bool quiet) {
  engine::Engine* w = &window_;
  UserModel& user = userModel(*w);
  if (core(*w).isDisableAb() || !user.isLogin() || !user.networkError.get().empty() || modelPullRunning ||
      (!force && pulledOnce)) {
    co_return;
  }
  auto alive = engine::guard(*w);
  // Set before the first wait, so a second call arriving during this pull returns at the check
  // above. It is cleared after the catch block and thus also when the pull throws.
  modelPullRunning = true;
  listPullError.set("");
  current().pullErrorText.set("");
  try {
    co_await alive(_pullAb(force, quiet));
    _refreshTab();
  } catch (const std::exception& error) {
    debugLog(std::string("pullAb: ") + error.what());
  }
  modelPullRunning = false;
  pulledOnce = true;
}

// Chooses how much to pull. The list is fetched while it has not been pulled yet or when
// listAndCurrent is forced; otherwise the current book alone is. Forcing current before the first
// list pull still fetches the list, since there may be no book to pull yet.
QCoro::Task<> AbModel::_pullAb(std::optional<ForcePullAb> force, bool quiet) {
  if (!force && profileListPulled && current().lastPullOk) co_return;
  auto alive = engine::guard(window_);
  debugLog("pullAb, force: " + (force ? forcePullText(*force) : std::string("null")) + ", quiet: " + (quiet ? "true" : "false"));
  if (!profileListPulled || force == ForcePullAb::listAndCurrent) {
    // Cleared first because an answer without a guid does not write it: a leftover value would
    // keep _pullList from choosing legacy mode.
    personalBookGuid.reset();
    // Stops on a failed request. Going on would leave the guid empty, and _pullList would take the
    // failure for a legacy server and remove the other books.
    if (!co_await alive(_getPersonalAbGuid(quiet))) co_return;
    co_await alive(_pullList(force, quiet));
  } else if (!current().lastPullOk || force == ForcePullAb::current) {
    try {
      std::shared_ptr<BaseAb> book = this->book(currentAbName.get());
      if (book) co_await alive(book->pullAb(quiet));
    } catch (const std::exception& error) {
      debugLog(std::string("pull current Ab error: ") + error.what());
    }
  }
  _callbackPeerUpdate();
  // Saved only when both the list and the current book are in, so a failed pull does not replace
  // the stored cache.
  if (profileListPulled && current().lastPullOk) _saveCache();
}

// Brings the held books in line with the server's profiles, then pulls the contents of the current
// one and, if needed, the personal one. It relies on personalBookGuid as just set by
// _getPersonalAbGuid.
QCoro::Task<> AbModel::_pullList(std::optional<ForcePullAb>, bool quiet) {
  auto alive = engine::guard(window_);
  engine::Engine* w = &window_;
  try {
    legacyAbMode.set(!personalBookGuid.has_value());
    // A limit of 0 means none is known, so the settings are asked for again at the next list pull;
    // a nonzero limit is kept.
    if (!legacyAbMode.get() && maxPeersPerAb == 0) co_await alive(_getAbSettings(quiet));
    if (legacyAbMode.get()) {
      _removeBooksExcept([](const std::string& name) { return name == kLegacyAbName; });
      if (!book(kLegacyAbName)) _putBook(kLegacyAbName, std::make_shared<LegacyAb>(*w));
    } else {
      debugLog("pull ab list");
      // The personal profile is put in by hand and the shared ones are read into the same vector,
      // so the removal below spares the personal book too.
      std::vector<AbProfile> profiles{
          AbProfile{*personalBookGuid, kPersonalAbName, userModel(*w).userName.get(), AbJson(), ShareRule::read}};
      co_await alive(_getSharedAbProfiles(profiles, quiet));
      _removeBooksExcept([&profiles](const std::string& name) {
        return std::any_of(profiles.begin(), profiles.end(), [&](const AbProfile& p) { return p.name == name; });
      });
      for (const AbProfile& profile : profiles) {
        std::shared_ptr<BaseAb> held = book(profile.name);
        // A held Ab gets just a new profile and so keeps its peers, tags and selection. A held
        // book of another type is left as it is; dynamic_cast gives null for it and for a missing
        // book, which is why the second test is needed.
        if (auto* ab = dynamic_cast<Ab*>(held.get())) {
          ab->setSharedProfile(profile);
        } else if (!held) {
          _putBook(profile.name, std::make_shared<Ab>(*w, profile, profile.guid == *personalBookGuid));
        }
      }
    }
    // The stored selection is restored on the first list pull only; later pulls leave the user's
    // present choice alone.
    if (!profileListPulled) {
      profileListPulled = true;
      trySetCurrentToLast();
    }
    // Covers a selection that is empty or whose book is gone. The spawned coroutine starts at once
    // and sets currentAbName before its first wait, so the lookup on the next line finds the new
    // book.
    if (!book(currentAbName.get())) engine::spawn(setCurrentName(legacyAbMode.get() ? kLegacyAbName : kPersonalAbName));
    std::shared_ptr<BaseAb> currentBook = book(currentAbName.get());
    if (currentBook) co_await alive(currentBook->pullAb(quiet));
    // The personal book is needed even while another is current: _saveCache writes it, and
    // changePersonalHashPassword changes it.
    std::shared_ptr<BaseAb> personalBook = book(kPersonalAbName);
    if (!current().isPersonal() && personalBook && !personalBook->lastPullOk) co_await alive(personalBook->pullAb(quiet));
  } catch (const std::exception& error) {
    debugLog(std::string("pull ab list error: ") + error.what());
    _setListPullError(account_answer::shownReason(error), quiet, std::nullopt);
  }
}

// True means the server gave a usable answer, not that a guid was found. A 404 or an answer
// without a text guid also returns true and leaves personalBookGuid empty, which stands for legacy
// mode; false stops the pull.
QCoro::Task<bool> AbModel::_getPersonalAbGuid(bool quiet) {
  auto alive = engine::guard(window_);
  std::optional<int> status;
  try {
    const std::optional<AbJson> answer = co_await alive(postRoute(window_, "/api/ab/personal", status));
    if (!answer) {
      debugLog("HTTP 404, current api server is legacy mode");
      co_return true;
    }
    if (auto guid = answer->find("guid"); guid != answer->end() && guid->is_string()) personalBookGuid = guid->get<std::string>();
    co_return true;
  } catch (const std::exception& error) {
    debugLog(std::string("get personal ab err: ") + error.what());
    _setListPullError(account_answer::shownReason(error), quiet, status);
  }
  co_return false;
}

QCoro::Task<bool> AbModel::_getAbSettings(bool quiet) {
  auto alive = engine::guard(window_);
  std::optional<int> status;
  try {
    const std::optional<AbJson> answer = co_await alive(postRoute(window_, "/api/ab/settings", status));
    if (!answer) {
      debugLog("HTTP 404, api server doesn't support shared address book");
      co_return false;
    }
    auto max = answer->find("max_peer_one_ab");
    // A missing or null limit counts as 0 and 100 is taken as it is, while 2.5 or the text "100"
    // is refused as an error.
    if (max != answer->end() && !max->is_null() && !max->is_number_integer()) throw RequestFailed("max_peer_one_ab is not an integer");
    maxPeersPerAb = max == answer->end() || max->is_null() ? 0 : max->get<long long>();
    co_return true;
  } catch (const std::exception& error) {
    debugLog(std::string("get ab settings err: ") + error.what());
    _setListPullError(account_answer::shownReason(error), quiet, status);
  }
  co_return false;
}

// Reads the shared profiles page by page into the caller's vector, which already holds the
// personal one. The two lambdas refer to locals of this coroutine, which stay valid because the
// fetch is awaited here.
QCoro::Task<bool> AbModel::_getSharedAbProfiles(std::vector<AbProfile>& profiles, bool quiet) {
  auto alive = engine::guard(window_);
  engine::Engine* w = &window_;
  std::optional<int> status;
  bool unsupported = false;
  bool cut = false;
  try {
    const QUrl base(QString::fromStdString(co_await alive(core(*w).mainGetApiServer()) + "/api/ab/shared/profiles"));
    // Headers are built for each request, so the access token is the one stored at that moment and
    // not the one from the first page.
    const auto send = [w](QUrl url) {
      http_service::Headers headers{{"Authorization", "Bearer " + core(*w).mainGetLocalOption("access_token")},
                                    {"Content-Type", "application/json"}};
      ab_model::_setEmptyBody(headers);
      return http_service::post(*w, std::move(url), std::move(headers));
    };
    account_pages::KeyedEntries<AbProfile, std::string> entries(profiles, [](const AbProfile& p) { return p.name; });
    const auto read = [&status, &unsupported, &entries](const http_service::Response& response) {
      // Holds the code of the latest page, so a 401 on a later page still reaches
      // _setListPullError.
      status = response.statusCode;
      if (response.statusCode == 404) {
        unsupported = true;
        return account_pages::PageRead{};
      }
      return account_pages::readListPage(response, [&](const AbJson& element) { return entries.put(AbProfile::fromJson(element)); });
    };
    cut = co_await alive(account_pages::fetchPages(*w, base, {}, send, read)) == account_pages::Fetched::cut;
    if (unsupported) {
      debugLog("HTTP 404, api server doesn't support shared address book");
      co_return false;
    }
    // A cut list counts as success: the profiles read so far are used, and the text merely tells
    // the user that some are missing.
    if (cut && !quiet) listPullError.set(common::translate(*w, account_pages::kCutTextKey));
    co_return true;
  } catch (const std::exception& error) {
    debugLog(std::string("_getSharedAbProfiles err: ") + error.what());
    _setListPullError(account_answer::shownReason(error), quiet, status);
  }
  co_return false;
}

// Quiet hides the text but not the consequence: a 401 signs the account out in a quiet pull as
// well. Without a status code there is no sign-out.
void AbModel::_setListPullError(const std::string& error, bool quiet, std::optional<int> statusCode) {
  if (!quiet) {
    listPullError.set(common::translate(window_, "pull_ab_failed_tip") + ": " + common::translate(window_, error));
  }
  if (statusCode == 401) engine::spawn(userModel(window_).reset(true));
}

// Selects the wanted book or falls back to the personal one, then the legacy one, then the empty
// name. If "Team" was removed and the personal book is held, asking for "Team" selects the
// personal book. A book whose last pull did not succeed is pulled before the tab reloads.
QCoro::Task<> AbModel::setCurrentName(std::string name) {
  auto alive = engine::guard(window_);
  const std::string old = currentAbName.get();
  std::string next;
  if (book(name)) {
    next = name;
  } else if (book(kPersonalAbName)) {
    next = kPersonalAbName;
  } else if (book(kLegacyAbName)) {
    next = kLegacyAbName;
  }
  currentAbName.set(next);
  std::shared_ptr<BaseAb> currentBook = book(next);
  if (currentBook && !currentBook->lastPullOk) co_await alive(currentBook->pullAb(false));
  _refreshTab();
  // A real change asks for a full sync, as the new book may lack recent peers synced to the old
  // one, and saves the cache, whose shared book is the current one.
  if (next != old) {
    fullRecentSyncPending = true;
    _saveCache();
  }
}

// Leaves currentAbName untouched if the stored name is not held, so it must run after the books
// are in place.
void AbModel::trySetCurrentToLast() {
  const std::string last = core(window_).getLocalUiOption("current-ab-name");
  if (book(last)) currentAbName.set(last);
}

std::vector<std::string> AbModel::addressBookNames() const {
  std::vector<std::string> names;
  for (const auto& [name, book] : abByName) names.push_back(name);
  return names;
}

// The two built-in names double as translation keys; a shared book's name is the user's own text
// and is shown unchanged.
std::string AbModel::translatedName(const std::string& name) const {
  return name == kPersonalAbName || name == kLegacyAbName ? common::translate(window_, name) : name;
}

std::vector<std::string> AbModel::addressBooksCanWrite() const {
  std::vector<std::string> names;
  for (const auto& [name, book] : abByName) {
    if (book->isWritable()) names.push_back(name);
  }
  return names;
}

// More than a query: a full book also raises an error toast, so call it when the user tries to add
// something.
bool AbModel::isCurrentAbFull() {
  if (!current().isFull()) return false;
  common::showErrorToast(window_, common::translate(window_, "exceed_max_devices"));
  return true;
}

void AbModel::clearPullErrors() {
  listPullError.set("");
  current().pullErrorText.set("");
}

void AbModel::unsetSelectedTags() {
  current().abSelectedTags.clear();
  current().notifyListeners();
}

// There is room for one listener; a second call replaces the first.
void AbModel::addPeerUpdateListener(std::function<void()> listener) { peerUpdateListener_ = std::move(listener); }

void AbModel::removePeerUpdateListener() { peerUpdateListener_ = nullptr; }

void AbModel::_callbackPeerUpdate() {
  if (peerUpdateListener_) peerUpdateListener_();
}

void AbModel::_refreshTab() { engine::spawn(raiseLoadEvent(window_)); }

// The pointer leads into the current book's peer list. Use it before the next wait or change of
// that list, either of which can leave it dangling.
const Peer* AbModel::find(const std::string& id) const {
  const QString wanted = QString::fromStdString(id);
  for (const Peer& peer : *current().abPeers) {
    if (peer.id == wanted) return &peer;
  }
  return nullptr;
}

bool AbModel::idContainByCurrent(const std::string& id) const { return find(id) != nullptr; }

std::vector<std::string> AbModel::idExistIn(const std::string& id) const {
  const QString wanted = QString::fromStdString(id);
  std::vector<std::string> names;
  for (const auto& [name, book] : abByName) {
    if (std::any_of(book->abPeers->begin(), book->abPeers->end(), [&](const Peer& p) { return p.id == wanted; })) {
      names.push_back(name);
    }
  }
  return names;
}

std::string AbModel::getPeerNote(const std::string& id) const {
  const Peer* peer = find(id);
  return peer ? peer->note.toStdString() : std::string();
}

QStringList AbModel::getPeerTags(const std::string& id) const {
  const Peer* peer = find(id);
  return peer ? peer->tagNames() : QStringList();
}

// Peers are not merged by id: one that is in two books appears twice. A book not pulled yet adds
// just what the cache gave it.
std::vector<Peer> AbModel::allPeers() const {
  std::vector<Peer> all;
  for (const auto& [name, book] : abByName) {
    for (const Peer& peer : *book->abPeers) all.push_back(Peer::copy(peer));
  }
  return all;
}

// A stored colour wins; without one the colour is worked out from the tag and the colours already
// used in the book, and is not stored here.
uint32_t AbModel::getCurrentAbTagColor(const std::string& tag) const {
  if (tag == "Untagged") return kUntaggedColor;
  const TagColors& colors = current().abTagColors;
  if (auto it = colors.find(tag); it != colors.end()) return it->second;
  return common::str2color2(tag, current().usedColors());
}

// Gives a password only for a shared Ab whose profile info holds a nonempty text. The placeholder
// and legacy books fail the cast and give none.
std::optional<std::string> AbModel::getdefaultSharedPassword() const {
  try {
    const auto* ab = dynamic_cast<const Ab*>(&current());
    if (!ab || ab->isPersonal()) return std::nullopt;
    const AbJson& info = ab->bookProfile.info;
    if (!info.is_object()) return std::nullopt;
    auto password = info.find("password");
    if (password == info.end() || !password->is_string() || password->get<std::string>().empty()) return std::nullopt;
    return password->get<std::string>();
  } catch (const std::exception& error) {
    debugLog(std::string("getdefaultSharedPassword: ") + error.what());
    return std::nullopt;
  }
}

// Looks for a duplicate in the current book alone; the same id may be in another book. Password
// and note are left out when empty, while alias and tags are sent even if empty.
QCoro::Task<std::optional<std::string>> AbModel::addIdToCurrent(std::string id, std::string alias, std::string password,
                                                                std::vector<std::string> tags, std::string note) {
  if (idContainByCurrent(id)) co_return id + " already exists in address book " + current().name();
  AbJson tagList = AbJson::array();
  for (const std::string& tag : tags) tagList.push_back(tag);
  AbJson peer{{"id", id}, {"alias", alias}, {"tags", std::move(tagList)}};
  if (!password.empty()) peer["password"] = password;
  if (!note.empty()) peer["note"] = note;
  auto alive = engine::guard(window_);
  std::vector<AbJson> peers{std::move(peer)};
  std::optional<std::string> result = co_await alive(addPeersTo(std::move(peers), currentAbName.get()));
  fullRecentSyncPending = true;
  co_return result;
}

QCoro::Task<std::optional<std::string>> AbModel::addPeersTo(std::vector<AbJson> peers, std::string name) {
  std::shared_ptr<BaseAb> target = book(name);
  if (!target) co_return "no such addressbook: " + name;
  // Done against the target book, because the peers may come from a book with other tags, and
  // before they are moved into the write.
  for (AbJson& peer : peers) target->removeNonExistentTags(peer);
  auto alive = engine::guard(window_);
  std::optional<std::string> result = co_await alive(target->addPeers(std::move(peers)));
  // Runs whether or not peers were refused, so the local list again shows what the server holds.
  // The result was stored before and is not affected.
  co_await alive(pullNonLegacyAfterChange(name));
  if (name == currentAbName.get()) _refreshTab();
  fullRecentSyncPending = true;
  _saveCache();
  co_return result;
}

// The book is held as target across its write, and without a current book the result is false. The
// later current() is looked up afresh, as the selection may have changed during the waits.
QCoro::Task<bool> AbModel::changeTagForPeers(std::vector<std::string> ids, std::vector<std::string> tags) {
  auto alive = engine::guard(window_);
  std::shared_ptr<BaseAb> target = book(currentAbName.get());
  const bool ok = target ? co_await alive(target->changeTagForPeers(std::move(ids), std::move(tags))) : false;
  co_await alive(pullNonLegacyAfterChange());
  current().notifyListeners();
  _saveCache();
  co_return ok;
}

QCoro::Task<bool> AbModel::deletePeers(std::vector<std::string> ids) {
  auto alive = engine::guard(window_);
  std::shared_ptr<BaseAb> target = book(currentAbName.get());
  // The ids are copied, not moved, because _checkReadded needs them afterwards.
  const bool ok = target ? co_await alive(target->deletePeers(ids)) : false;
  co_await alive(pullNonLegacyAfterChange());
  current().notifyListeners();
  _refreshTab();
  _saveCache();
  if (legacyAbMode.get() && current().isPersonal()) engine::spawn(_checkReadded(ids));
  _callbackPeerUpdate();
  co_return ok;
}

// Waits 2 s, then looks for a deleted peer that the core still knows and that the sync with recent
// sessions would bring back. The first hit ends the check, so deleting a, b and c with b and c
// still known shows one toast.
QCoro::Task<> AbModel::_checkReadded(std::vector<std::string> ids) {
  auto alive = engine::guard(window_);
  engine::Engine* w = &window_;
  co_await alive(engine::delay(std::chrono::seconds(2)));
  if (!ab_model::shouldSyncAb(*w)) co_return;
  for (const std::string& id : ids) {
    if (!co_await alive(core(*w).mainPeerExists(id))) continue;
    common::showToast(*w, common::translate(*w, "synced_peer_readded_tip"));
    fullRecentSyncPending = true;
    co_return;
  }
}

QCoro::Task<bool> AbModel::addTags(std::vector<std::string> tags) {
  // This name is reserved: getCurrentAbTagColor gives it a fixed colour, so it must not become a
  // stored tag.
  std::erase(tags, std::string("Untagged"));
  auto alive = engine::guard(window_);
  std::shared_ptr<BaseAb> target = book(currentAbName.get());
  const bool ok = target ? co_await alive(target->addTags(std::move(tags), TagColors())) : false;
  co_await alive(pullNonLegacyAfterChange());
  _saveCache();
  co_return ok;
}

QCoro::Task<bool> AbModel::deleteTag(std::string tag) {
  auto alive = engine::guard(window_);
  std::shared_ptr<BaseAb> target = book(currentAbName.get());
  const bool ok = target ? co_await alive(target->deleteTag(std::move(tag))) : false;
  co_await alive(pullNonLegacyAfterChange());
  _saveCache();
  co_return ok;
}

QCoro::Task<bool> AbModel::setTagColor(std::string tag, uint32_t color) {
  auto alive = engine::guard(window_);
  std::shared_ptr<BaseAb> target = book(currentAbName.get());
  const bool ok = target ? co_await alive(target->setTagColor(std::move(tag), color)) : false;
  co_await alive(pullNonLegacyAfterChange());
  _saveCache();
  co_return ok;
}

// Both names are passed as copies because they are needed after the pull, when the selected tags
// are switched to the new name so that the filter follows it.
QCoro::Task<bool> AbModel::renameTag(std::string oldName, std::string newName) {
  auto alive = engine::guard(window_);
  std::shared_ptr<BaseAb> target = book(currentAbName.get());
  const bool ok = target ? co_await alive(target->renameTag(oldName, newName)) : false;
  co_await alive(pullNonLegacyAfterChange());
  std::replace(current().abSelectedTags.begin(), current().abSelectedTags.end(), oldName, newName);
  current().notifyListeners();
  _saveCache();
  co_return ok;
}

QCoro::Task<bool> AbModel::changeAlias(std::string id, std::string alias) {
  auto alive = engine::guard(window_);
  std::shared_ptr<BaseAb> target = book(currentAbName.get());
  const bool ok = target ? co_await alive(target->changeAlias(std::move(id), std::move(alias))) : false;
  co_await alive(pullNonLegacyAfterChange());
  current().notifyListeners();
  _saveCache();
  co_return ok;
}

QCoro::Task<bool> AbModel::changeNote(std::string id, std::string note) {
  auto alive = engine::guard(window_);
  std::shared_ptr<BaseAb> target = book(currentAbName.get());
  const bool ok = target ? co_await alive(target->changeNote(std::move(id), std::move(note))) : false;
  co_await alive(pullNonLegacyAfterChange());
  current().notifyListeners();
  co_return ok;
}

// Works on the named book, which need not be the current one, and therefore pulls that book
// itself.
QCoro::Task<bool> AbModel::changeSharedPassword(std::string name, std::string id, std::string password) {
  std::shared_ptr<BaseAb> target = book(name);
  if (!target) co_return false;
  auto alive = engine::guard(window_);
  const bool ok = co_await alive(target->changeSharedPassword(std::move(id), std::move(password)));
  co_await alive(target->pullAb(true));
  co_return ok;
}

// Targets the personal book whichever one is current, and the legacy book if there is no personal
// one. Just the former is pulled again, in line with pullNonLegacyAfterChange.
QCoro::Task<bool> AbModel::changePersonalHashPassword(std::string id, std::string hash) {
  auto alive = engine::guard(window_);
  bool ok = false;
  if (std::shared_ptr<BaseAb> personal = book(kPersonalAbName)) {
    ok = co_await alive(personal->changePersonalHashPassword(std::move(id), std::move(hash)));
    co_await alive(personal->pullAb(true));
  } else if (std::shared_ptr<BaseAb> legacy = book(kLegacyAbName)) {
    ok = co_await alive(legacy->changePersonalHashPassword(std::move(id), std::move(hash)));
  }
  _saveCache();
  co_return ok;
}

// Without a name the current book is meant. The legacy book and unknown names are skipped, and the
// pull is quiet because it follows an edit the user has already made.
QCoro::Task<> AbModel::pullNonLegacyAfterChange(std::optional<std::string> name) {
  const std::string target = name.value_or(currentAbName.get());
  if (target == kLegacyAbName) co_return;
  std::shared_ptr<BaseAb> held = name ? book(target) : book(currentAbName.get());
  if (!held) co_return;
  auto alive = engine::guard(window_);
  co_await alive(held->pullAb(true));
}

// Everything before the first wait runs as soon as it is called; _deserializeCache relies on this
// to add books right after spawning it. Clearing profileListPulled makes the next pull fetch the
// list again, and clearing pulledOnce lets that pull run without force.
QCoro::Task<> AbModel::reset() {
  debugLog("reset ab model");
  auto alive = engine::guard(window_);
  engine::Engine* w = &window_;
  abByName.clear();
  currentAbName.set("");
  listPullError.set("");
  pulledOnce = false;
  notifyListeners();
  _refreshTab();
  co_await alive(core(*w).mainClearAb());
  profileListPulled = false;
}

}  // namespace models
