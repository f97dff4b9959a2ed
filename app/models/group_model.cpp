/*
 * Fetches the account's device groups, users and peers over HTTP and keeps a cached copy that can
 * fill the lists before the first pull. pull blocks overlapping runs with the loading flag, awaits
 * _pull, then decides from lastStatusCode whether to save the lists or reset the user model. _pull
 * collects into local lists and moves them in only when users and peers have both arrived.
 * loadCache gives way to a pull that is running or done. Views follow the notification in
 * _setPeers, and registered listeners are called separately once new peers are in.
 */
#include "models/group_model.h"

#include <QUrl>
#include <algorithm>
#include <set>

#include "common/common.h"
#include "models/global_ffi.h"
#include "common/http_service.h"
#include "common/server_error_text.h"
#include "engine/lifetime_guard.h"
#include "engine/ui_tasks.h"
#include "models/account_answer.h"
#include "models/account_pages.h"
#include "models/model.h"
#include "models/peer_model.h"
#include "models/platform_model.h"
#include "models/user_model.h"

namespace models {

namespace {

using tovs::Json;
using account_answer::debugLog;
using account_answer::RequestFailed;


const char* kTokenKey = "access_token";

// One paged GET list: each element of "data" read and put by key; throws RequestFailed.
template <typename T, typename Read, typename Key>
QCoro::Task<account_pages::Fetched> fetchPages(engine::Engine& window, GroupModel& model, std::string path,
                                               bool accessibleOnly, std::vector<T>& out, Read read, Key key) {
  auto alive = engine::guard(window);
  const QUrl base(QString::fromStdString(co_await alive(core(window).mainGetApiServer()) + path));
  account_pages::QueryItems more;
  if (accessibleOnly) more = {{"accessible", ""}, {"status", "1"}};
  engine::Engine* w = &window;
  const auto send = [w](QUrl url) {
    // The token is read for each request, so a later page uses the one current at that time.
    const http_service::Headers headers{{"Authorization", "Bearer " + core(*w).mainGetLocalOption(kTokenKey)}};
    return http_service::get(*w, std::move(url), headers);
  };
  using KeyType = std::decay_t<decltype(key(std::declval<const T&>()))>;
  // Writes into the caller's list, which must outlive the fetch; _pull keeps its lists alive by
  // awaiting it.
  auto entries = std::make_shared<account_pages::KeyedEntries<T, KeyType>>(out, key);
  const auto readPage = [w, &model, path, entries, read](const http_service::Response& response) {
    // Recorded before the body is read, so pull still sees a 401 when reading the page throws.
    model.lastStatusCode = response.statusCode;
    try {
      return account_pages::readListPage(response, [&](const Json& element) { return entries->put(read(element)); });
    } catch (const RequestFailed& failure) {
      const std::string error = failure.what();
      // Two known error texts of the users request are replaced by an upgrade hint; other failures
      // pass on unchanged.
      if (path == "/api/users" &&
          (error == "Admin required!" || error.find("ambiguous column name: status") != std::string::npos)) {
        throw RequestFailed(common::translate(*w, "upgrade_kestrio_server_pro_to_{1.1.10}_tip"));
      }
      throw;
    }
  };
  co_return co_await alive(account_pages::fetchPages(*w, base, std::move(more), send, readPage));
}

}  // namespace

// peers is declared before peersModel, so the list already exists when Peers is built.
GroupModel::GroupModel(engine::Engine& window)
    : peersModel(std::make_unique<Peers>(window, [this] { return peers; }, "load_group_peers", "group peer")), window_(window) {}

Json GroupModel::_jsonDecodeResp(const std::string& body, int statusCode) {
  return account_answer::decode(body, statusCode, account_answer::Shape::object);
}

void GroupModel::addPeerUpdateListener(const std::string& key, std::function<void()> listener) {
  // A known key gets its function replaced in place, so it keeps its position in the call order
  // and is not called twice.
  for (auto& [held, function] : peerUpdateListeners_) {
    if (held == key) {
      function = std::move(listener);
      return;
    }
  }
  peerUpdateListeners_.emplace_back(key, std::move(listener));
}

void GroupModel::removePeerUpdateListener(const std::string& key) {
  std::erase_if(peerUpdateListeners_, [&](const auto& entry) { return entry.first == key; });
}

void GroupModel::_callPeerUpdateListeners() {
  // Iterates over a copy because a listener may add or remove entries, which would invalidate the
  // iterators. One removed during the round is still called in it.
  const auto listeners = peerUpdateListeners_;
  for (const auto& [key, listener] : listeners) listener();
}

// The notification also covers users and deviceGroups, so callers change those first.
void GroupModel::_setPeers(std::vector<Peer> next) {
  *peers = std::move(next);
  notifyListeners();
}

QCoro::Task<> GroupModel::pull(bool force) {
  engine::Engine* w = &window_;
  UserModel& user = *models::globalFFI(*w).userModel;
  // Nothing is fetched while another pull runs or the user model holds a network error. With force
  // false, an earlier pull also stops it.
  if (core(*w).isDisableGroupPanel() || !user.isLogin() || loading.get() || !user.networkError.get().empty() ||
      (!force && pulledOnce)) {
    co_return;
  }
  auto alive = engine::guard(*w);
  loading.set(true);
  pullError.set("");
  // Reset so that a 401 from an earlier pull cannot reset the user again.
  lastStatusCode = 200;
  untranslatedFailure_.clear();
  try {
    co_await alive(_pull());
    // _pull reports failed user and peer requests through these texts instead of throwing. Both
    // are searched because a translation may no longer contain "disabled".
    std::string lower = pullError.get() + "\n" + untranslatedFailure_;
    // The unsigned char parameter matters: translated text may hold bytes above 127, and
    // std::tolower is undefined for negative values other than EOF.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower.find("disabled") != std::string::npos) {
      users.clear();
      deviceGroups.clear();
      _setPeers({});
    }
  } catch (const std::exception& error) {
    debugLog(std::string("pull accessibles error: ") + error.what());
  }
  loading.set(false);
  // Set after a failed pull too, so pull(false) does not try again until reset clears it.
  pulledOnce = true;
  // The same event name that peersModel was given in the constructor.
  co_await alive(platformFFI(*w).tryHandle(Json{{"name", "load_group_peers"}}));
  // The last answer received decides. After other failures the lists still held are saved.
  if (lastStatusCode == 401) {
    engine::spawn(models::globalFFI(*w).userModel->reset(true));
  } else {
    _saveCache();
  }
}

QCoro::Task<> GroupModel::_pull() {
  auto alive = engine::guard(window_);
  engine::Engine* w = &window_;
  std::vector<tovs::DeviceGroupPayload> groups;
  bool cut = false;
  // A failure here is only logged, and users and peers are still fetched with whatever groups were
  // read.
  try {
    cut = co_await alive(fetchPages(*w, *this, "/api/device-group/accessible", false, groups, &tovs::DeviceGroupPayload::fromJson,
                              [](const tovs::DeviceGroupPayload& g) { return g.name; })) == account_pages::Fetched::cut;
  } catch (const std::exception& error) {
    debugLog(std::string("get accessible device groups: ") + error.what());
  }
  std::sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  // Keeps the reason untranslated for pull's "disabled" test and shows the translated one.
  const auto failed = [this, w](const char* what, const std::exception& error) {
    debugLog(std::string(what) + error.what());
    untranslatedFailure_ = account_answer::shownReason(error);
    pullError.set(common::translate(*w, "pull_group_failed_tip") + ": " + common::translate(*w, untranslatedFailure_));
  };
  std::vector<tovs::UserPayload> nextUsers;
  try {
    if (co_await alive(fetchPages(*w, *this, "/api/users", true, nextUsers, &tovs::UserPayload::fromJson,
                                  [](const tovs::UserPayload& u) { return u.name; })) == account_pages::Fetched::cut) {
      cut = true;
    }
  } catch (const std::exception& error) {
    failed("get accessible users: ", error);
    // Returning here leaves the lists of the previous pull in place.
    co_return;
  }
  std::vector<Peer> nextPeers;
  const auto readPeer = [](const Json& element) { return tovs::PeerPayload::fromJson(element).toPeer(); };
  try {
    if (co_await alive(fetchPages(*w, *this, "/api/peers", true, nextPeers, readPeer, [](const Peer& p) { return p.id; })) ==
        account_pages::Fetched::cut) {
      cut = true;
    }
  } catch (const std::exception& error) {
    failed("get accessible peers: ", error);
    co_return;
  }
  // From here to the end nothing waits, so no other coroutine on this thread sees new users beside
  // old peers.
  deviceGroups = std::move(groups);
  const std::string me = models::globalFFI(*w).userModel->userName.get();
  auto mine = std::find_if(nextUsers.begin(), nextUsers.end(), [&](const auto& u) { return u.name == me; });
  // Moves the signed-in user to the front and keeps the order of the rest: a, b, me, c becomes me,
  // a, b, c.
  if (mine != nextUsers.end()) std::rotate(nextUsers.begin(), mine, mine + 1);
  users = std::move(nextUsers);
  const std::string selected = selectedAccessibleItemName.get();
  const bool listed = std::any_of(users.begin(), users.end(), [&](const auto& u) { return u.name == selected; }) ||
                      std::any_of(deviceGroups.begin(), deviceGroups.end(), [&](const auto& g) { return g.name == selected; });
  // A selection that names neither a listed user nor a listed group is dropped.
  if (!listed) selectedAccessibleItemName.set("");
  // Online state is carried over by id from the old list, so a peer that was not in it starts
  // offline.
  std::set<QString> online;
  for (const Peer& peer : *peers) {
    if (peer.online) online.insert(peer.id);
  }
  for (Peer& peer : nextPeers) peer.online = online.count(peer.id) > 0;
  _setPeers(std::move(nextPeers));
  // A cut list is still shown, with a notice in pullError; a full one clears the text.
  pullError.set(cut ? common::translate(*w, account_pages::kCutTextKey) : "");
  _callPeerUpdateListeners();
}

void GroupModel::_saveCache() {
  // dump throws on text that is not valid UTF-8; the cache is then not written and the model goes
  // on.
  try {
    Json groups = Json::array();
    for (const auto& group : deviceGroups) groups.push_back(group.toGroupCacheJson());
    Json userList = Json::array();
    for (const auto& user : users) userList.push_back(user.toGroupCacheJson());
    Json peerList = Json::array();
    for (const Peer& peer : *peers) peerList.push_back(peer.toGroupCacheJson());
    // loadCache makes the same mark from its own token and ignores the cache when the two differ.
    const Json cache{{"access_token", account_answer::ownerMark(core(window_).mainGetLocalOption(kTokenKey))},
                     {"device_groups", std::move(groups)},
                     {"users", std::move(userList)},
                     {"peers", std::move(peerList)}};
    engine::spawn(core(window_).mainSaveGroup(cache.dump()));
  } catch (const std::exception& error) {
    debugLog(std::string("group save:") + error.what());
  }
}

QCoro::Task<> GroupModel::loadCache() {
  if (cacheLoadTried || loading.get() || pulledOnce) co_return;
  // Set before the first wait, so a second call cannot start another read.
  cacheLoadTried = true;
  engine::Engine* w = &window_;
  const std::string token = core(*w).mainGetLocalOption(kTokenKey);
  if (token.empty()) co_return;
  auto alive = engine::guard(*w);
  try {
    const std::string text = co_await alive(core(*w).mainLoadGroup());
    // Tested again because a pull may have started or finished during the read, and its lists must
    // not be overwritten by older ones.
    if (loading.get() || pulledOnce) co_return;
    const Json data = Json::parse(text);
    // The null test comes first because value() throws on anything but an object. A missing mark
    // reads as null.
    if (data.is_null() || data.value("access_token", Json()) != Json(account_answer::ownerMark(token))) co_return;
    deviceGroups.clear();
    users.clear();
    _setPeers({});
    if (auto it = data.find("device_groups"); it != data.end() && it->is_array()) {
      for (const Json& element : *it) deviceGroups.push_back(tovs::DeviceGroupPayload::fromJson(element));
    }
    if (auto it = data.find("users"); it != data.end() && it->is_array()) {
      for (const Json& element : *it) users.push_back(tovs::UserPayload::fromJson(element));
    }
    if (auto it = data.find("peers"); it != data.end() && it->is_array()) {
      for (const Json& element : *it) {
        Peer peer = Peer::fromJson(element);
        if (auto login = element.find("login_name"); login != element.end() && login->is_string()) {
          peer.loginName = QString::fromStdString(login->get<std::string>());
        }
        peers->push_back(std::move(peer));
      }
    }
    notifyListeners();
    _callPeerUpdateListeners();
  } catch (const std::exception& error) {
    // Entries read before the failure stay and are announced: if the third peer is malformed, the
    // first two are shown.
    notifyListeners();
    debugLog(std::string("load group cache: ") + error.what());
  }
}

QCoro::Task<> GroupModel::reset() {
  auto alive = engine::guard(window_);
  engine::Engine* w = &window_;
  // Lets pull(false) fetch again for the next account.
  pulledOnce = false;
  pullError.set("");
  deviceGroups.clear();
  users.clear();
  selectedAccessibleItemName.set("");
  _setPeers({});
  co_await alive(core(*w).mainClearGroup());
}

}  // namespace models
