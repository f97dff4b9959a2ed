/*
 * Keeps one address book in step with the account server. pullAbImpl reads the peers page by page,
 * then the tags, and replaces the lists held here. The editing methods build a small JSON body and
 * send it through _write, which reports success as true; they leave the local lists alone, so a
 * change shows after the next pull. addPeers returns its error text instead. syncFromRecent goes
 * the other way: it copies newer details of recent peers into the book and sends them to the
 * server. Failed pulls leave their text in pullErrorText, which also decides whether a rejected
 * login signs the user out.
 */
#include "models/ab.h"

#include <algorithm>

#include "common/common.h"
#include "common/formatting.h"
#include "models/global_ffi.h"
#include "common/server_error_text.h"
#include "common/toast.h"
#include "engine/lifetime_guard.h"
#include "models/ab_model.h"
#include "models/account_answer.h"
#include "models/account_pages.h"
#include "models/model.h"
#include "models/peer_model.h"
#include "models/plain_peer_page.h"
#include "models/platform_model.h"
#include "models/user_model.h"
#include "utils/bounded_json.h"
#include "utils/masked_secrets.h"

namespace models {

namespace {

using account_answer::debugLog;
using account_answer::RequestFailed;
using http_service::HttpMethod;


// Room for the peers a book's first page announces, so that its later pages do not move the list; a false total
// can only ask for as much as a pull keeps.
void reserveFor(long long total, std::vector<Peer>& peers) {
  // The clamp comes before the cast, because a negative total would turn into a huge unsigned
  // size; it reserves nothing instead.
  peers.reserve(static_cast<size_t>(std::clamp(total, 0LL, static_cast<long long>(account_pages::kMostEntries))));
}

AbJson stringList(const std::vector<std::string>& items) {
  // Starting from an array makes an empty list dump as [] and not as null.
  AbJson list = AbJson::array();
  for (const std::string& item : items) list.push_back(item);
  return list;
}

}  // namespace

namespace ab_model {

AbJson _jsonDecodeRespList(const std::string& body, int statusCode) {
  return account_answer::decode(body, statusCode, account_answer::Shape::list);
}

AbJson _jsonDecodeRespMap(const std::string& body, int statusCode) {
  return account_answer::decode(body, statusCode, account_answer::Shape::object);
}

// Returns the error text of a write's answer, empty on success. Success is a status of 200 with an
// empty body, or an object whose error yields an empty text.
std::string _jsonDecodeActionResp(const http_service::Response& response) {
  if (response.statusCode == 200 && response.body.empty()) return {};
  std::string error;
  const AbJson body = bounded_json::parseOrDiscarded(response.body);
  if (body.is_object()) {
    auto it = body.find("error");
    // An object with no error entry, or with a null one, gives the text "null", which callers
    // treat as a failure.
    error = it == body.end() || it->is_null() ? "null" : account_answer::errorText(*it);
  }
  // The server's own words come before the status: an object with an error text under status 400
  // shows that text and not the general one.
  if (!error.empty()) return error;
  if (response.statusCode != 200) return common::serverErrorText(response.statusCode, response.body);
  // A body with status 200 that is no object counts as an error and is shown on one line with its
  // secrets masked.
  return response.body.empty() ? "unknown error" : utils::maskedText(common::oneLineText(response.body));
}

// A get drops the body, a post passes it on as it is, present or not, and put and delete send an
// empty text when there is none.
QCoro::Task<http_service::Response> send(engine::Engine& window, HttpMethod method, QUrl url,
                                         http_service::Headers headers, std::optional<std::string> body) {
  switch (method) {
    case HttpMethod::get:
      return http_service::get(window, std::move(url), std::move(headers));
    case HttpMethod::post:
      return http_service::post(window, std::move(url), std::move(headers), std::move(body));
    case HttpMethod::put:
      return http_service::put(window, std::move(url), std::move(headers), body.value_or(""));
    case HttpMethod::del:
      break;
  }
  return http_service::del(window, std::move(url), std::move(headers), body.value_or(""));
}

}  // namespace ab_model

bool Ab::isWritable() const {
  // A personal book is writable whatever its share rule says.
  return personal || bookProfile.rule == ShareRule::readWrite || bookProfile.rule == ShareRule::fullControl;
}

bool Ab::isFull() const {
  const long long max = abModel(window_).maxPeersPerAb;
  // A maximum of 0 or less means no limit. With a maximum of 100, 99 peers leave room and 100 do
  // not.
  return max > 0 && static_cast<long long>(abPeers->size()) >= max;
}

QUrl Ab::_bookUrl(const std::string& api, const std::string& path) const {
  // Encoded by itself so that the guid stays one path segment: a/b becomes a%2Fb, where a bare
  // slash would split the path.
  const QByteArray guid = QUrl::toPercentEncoding(QString::fromStdString(bookProfile.guid));
  return QUrl(QString::fromStdString(api + path) + QString::fromLatin1(guid));
}

http_service::Headers Ab::_headers(bool emptyBody) const {
  http_service::Headers headers = common::getHttpHeaders(window_);
  headers["Content-Type"] = "application/json";
  if (emptyBody) ab_model::_setEmptyBody(headers);
  return headers;
}

// Signs out when the last answer was 401 and an error text is set. A quiet pull sets no text, so
// its 401 alone does not sign out. The reset is spawned, so the pull does not wait for it.
void Ab::_signOutOnRejection() {
  if (!pullErrorText.get().empty() && lastStatus_ == 401) {
    engine::spawn(models::globalFFI(window_).userModel->reset(true));
  }
}

QCoro::Task<bool> Ab::pullAbImpl(bool quiet) {
  auto alive = engine::guard(window_);
  std::vector<Peer> peers;
  const bool peersOk = co_await alive(_fetchPeers(peers, quiet));
  // Runs after a failed fetch as well, so the book then holds the entries collected before the
  // failure.
  setPeers(std::move(peers));
  std::vector<AbTag> tags;
  // The tags are fetched even when the peers failed; the result is true only when both succeeded.
  const bool tagsOk = co_await alive(_fetchTags(tags, quiet));
  // Cleared after the request and not before it, so the old tags stay readable while the answer is
  // awaited.
  abTags.clear();
  abTagColors.clear();
  for (const AbTag& tag : tags) {
    abTags.push_back(tag.name);
    abTagColors[tag.name] = tag.color;
  }
  notifyListeners();
  co_return peersOk && tagsOk;
}

// Fills peers through fetchPages, which gets one function to request a page and one to read it. A
// pull that was cut short still returns true and only leaves a text; an exception returns false.
QCoro::Task<bool> Ab::_fetchPeers(std::vector<Peer>& peers, bool quiet) {
  auto alive = engine::guard(window_);
  engine::Engine* w = &window_;
  try {
    const QUrl base(QString::fromStdString(co_await alive(core(*w).mainGetApiServer()) + "/api/ab/peers"));
    long long total = 0;
    PlainPeerPageReader reader;
    account_pages::KeyedEntries<Peer, QString> entries(peers, [](const Peer& peer) { return peer.id; });
    const auto send = [w](QUrl url) {
      http_service::Headers headers{{"Authorization", "Bearer " + core(*w).mainGetLocalOption("access_token")},
                                    {"Content-Type", "application/json"}};
      ab_model::_setEmptyBody(headers);
      return http_service::post(*w, std::move(url), std::move(headers));
    };
    const auto read = [this, &reader, &total, &peers, &entries](const http_service::Response& response) {
      lastStatus_ = response.statusCode;
      std::string decoded;
      // The plain reader is tried on answers with status 200. When it gives nothing, or on another
      // status, the general JSON reader takes the same response.
      std::optional<PlainPeerPage> plain =
          response.statusCode == 200 ? reader.read(common::decodedBody(response, decoded)) : std::nullopt;
      if (!plain) {
        const account_pages::PageRead page =
            account_pages::readListPage(response, [&](const AbJson& element) { return entries.put(Peer::fromJson(element)); });
        if (total == 0 && page.total) total = *page.total;
        return page;
      }
      account_pages::PageRead page{plain->total, plain->peers.size(), 0};
      // The first total that is not zero is kept, so room is reserved once and a later page with
      // another total changes nothing.
      if (total == 0) {
        total = plain->total;
        reserveFor(total, peers);
      }
      for (Peer& peer : plain->peers) {
        // added counts the peers that put accepted, beside the page's full size: a page of 100
        // with 97 accepted carries 100 and 97.
        if (entries.put(std::move(peer))) ++page.added;
      }
      return page;
    };
    const account_pages::QueryItems book{{"ab", QString::fromStdString(bookProfile.guid)}};
    if (co_await alive(account_pages::fetchPages(*w, base, book, send, read)) == account_pages::Fetched::cut && !quiet) {
      pullErrorText.set(common::translate(*w, account_pages::kCutTextKey));
    }
  } catch (const std::exception& error) {
    if (!quiet) {
      pullErrorText.set(common::translate(*w, "pull_ab_failed_tip") + ": " +
                        common::translate(*w, account_answer::shownReason(error)));
    }
    // Has to follow the error text set above, since the sign-out depends on it.
    _signOutOnRejection();
    co_return false;
  }
  _signOutOnRejection();
  co_return true;
}

QCoro::Task<bool> Ab::_fetchTags(std::vector<AbTag>& tags, bool quiet) {
  auto alive = engine::guard(window_);
  engine::Engine* w = &window_;
  try {
    const QUrl address = _bookUrl(co_await alive(core(*w).mainGetApiServer()), "/api/ab/tags/");
    // The address is put together again from its parts so that the path is set in its encoded form
    // and the guid's %2F is not decoded to a slash. A missing port comes as -1, which QUrl takes
    // as no port.
    QUrl url;
    url.setScheme(address.scheme());
    url.setHost(address.host());
    url.setPort(address.port());
    url.setPath(address.path(QUrl::FullyEncoded), QUrl::TolerantMode);
    const http_service::Response response = co_await alive(http_service::post(*w, url, _headers(true)));
    lastStatus_ = response.statusCode;
    const AbJson answer = ab_model::_jsonDecodeRespList(common::decode_http_response(response), response.statusCode);
    // Thrown so that the catch below turns a refused request into the pull's error text, like a
    // network failure.
    if (response.statusCode != 200) throw RequestFailed(common::serverErrorText(response.statusCode, response.body));
    for (const AbJson& element : answer) {
      AbTag tag = AbTag::fromJson(element);
      // A repeated name keeps its first place and takes the last values: work red, home, work blue
      // gives work blue, home.
      auto held = std::find_if(tags.begin(), tags.end(), [&](const AbTag& t) { return t.name == tag.name; });
      if (held != tags.end()) {
        *held = std::move(tag);
      } else {
        tags.push_back(std::move(tag));
      }
    }
  } catch (const std::exception& error) {
    if (!quiet) {
      pullErrorText.set(common::translate(*w, "pull_ab_failed_tip") + ": " +
                        common::translate(*w, account_answer::shownReason(error)));
    }
    _signOutOnRejection();
    co_return false;
  }
  _signOutOnRejection();
  co_return true;
}

// Sends one request per peer and stops at the first error, whose text it returns; the peers before
// it are already added on the server. Without a value, all went well.
QCoro::Task<std::optional<std::string>> Ab::addPeers(std::vector<AbJson> peers) {
  auto alive = engine::guard(window_);
  engine::Engine* w = &window_;
  try {
    for (AbJson& peer : peers) {
      const QString id = QString::fromStdString(peer.value("id", std::string()));
      // Checked before the limit, so a peer the book already holds is skipped even when the book
      // is full.
      if (std::any_of(abPeers->begin(), abPeers->end(), [&](const Peer& p) { return p.id == id; })) continue;
      if (isFull()) co_return common::translate(*w, "exceed_max_devices");
      // A personal book stores the hash and a shared one the password, so the other secret is
      // removed before the peer is sent.
      peer.erase(personal ? "password" : "hash");
      const QUrl url = _bookUrl(co_await alive(core(*w).mainGetApiServer()), "/api/ab/peer/add/");
      const http_service::Response response = co_await alive(http_service::post(*w, url, _headers(false), peer.dump()));
      const std::string error = ab_model::_jsonDecodeActionResp(response);
      if (!error.empty()) co_return error;
    }
  } catch (const std::exception& error) {
    co_return std::string(error.what());
  }
  co_return std::nullopt;
}

// The common path of the edits. A refusal by the server is shown as a toast, an exception is only
// logged under the operation's name, and both return false.
QCoro::Task<bool> Ab::_write(HttpMethod method, std::string path, std::string body, std::string operation) {
  auto alive = engine::guard(window_);
  engine::Engine* w = &window_;
  try {
    const QUrl url = _bookUrl(co_await alive(core(*w).mainGetApiServer()), path);
    const http_service::Response response = co_await alive(ab_model::send(*w, method, url, _headers(false), body));
    const std::string error = ab_model::_jsonDecodeActionResp(response);
    if (!error.empty()) {
      common::showErrorToast(*w, error);
      co_return false;
    }
  } catch (const std::exception& error) {
    debugLog(operation + " err: " + error.what());
    co_return false;
  }
  co_return true;
}

// The given tags are sent as each peer's whole list. The first failure stops the loop and leaves
// the earlier peers changed; without ids the result is true and no request is made.
QCoro::Task<bool> Ab::changeTagForPeers(std::vector<std::string> ids, std::vector<std::string> tags) {
  auto alive = engine::guard(window_);
  for (const std::string& id : ids) {
    const AbJson body{{"id", id}, {"tags", stringList(tags)}};
    if (!co_await alive(_write(HttpMethod::put, "/api/ab/peer/update/", body.dump(), "changeTagForPeers"))) co_return false;
  }
  co_return true;
}

QCoro::Task<bool> Ab::changeAlias(std::string id, std::string alias) {
  // The body is dumped to text before the call and _write takes its arguments by value, so id and
  // alias need not outlive this function, which is no coroutine itself.
  return _write(HttpMethod::put, "/api/ab/peer/update/", AbJson{{"id", id}, {"alias", alias}}.dump(), "changeAlias");
}

QCoro::Task<bool> Ab::changeNote(std::string id, std::string note) {
  return _write(HttpMethod::put, "/api/ab/peer/update/", AbJson{{"id", id}, {"note", note}}.dump(), "changeNote");
}

QCoro::Task<bool> Ab::_setPassword(AbJson body) {
  // Both password changes come through here, so an exception in either is logged under this one
  // name.
  return _write(HttpMethod::put, "/api/ab/peer/update/", body.dump(), "changeSharedPassword");
}

QCoro::Task<bool> Ab::changeSharedPassword(std::string id, std::string password) {
  // A shared password belongs to a shared book; for a personal one the answer is false without a
  // request.
  if (personal) co_return false;
  auto alive = engine::guard(window_);
  co_return co_await alive(_setPassword(AbJson{{"id", id}, {"password", password}}));
}

QCoro::Task<bool> Ab::changePersonalHashPassword(std::string id, std::string hash) {
  if (!personal) co_return false;
  const QString wanted = QString::fromStdString(id);
  // A peer the book does not hold has no hash to update, so this counts as success without a
  // request.
  if (std::none_of(abPeers->begin(), abPeers->end(), [&](const Peer& p) { return p.id == wanted; })) co_return true;
  auto alive = engine::guard(window_);
  co_return co_await alive(_setPassword(AbJson{{"id", id}, {"hash", hash}}));
}

QCoro::Task<bool> Ab::deletePeers(std::vector<std::string> ids) {
  return _write(HttpMethod::del, "/api/ab/peer/", stringList(ids).dump(), "deletePeers");
}

QCoro::Task<bool> Ab::addTags(std::vector<std::string> tags, TagColors colors) {
  auto alive = engine::guard(window_);
  for (const std::string& tag : tags) {
    auto given = colors.find(tag);
    // A colour given for the tag wins; otherwise one is derived from its name and the colours
    // already in use.
    const uint32_t color = given != colors.end() ? given->second : common::str2color2(tag, usedColors());
    const AbJson body{{"name", tag}, {"color", color}};
    if (!co_await alive(_write(HttpMethod::post, "/api/ab/tag/add/", body.dump(), "addTags"))) co_return false;
  }
  co_return true;
}

QCoro::Task<bool> Ab::renameTag(std::string oldName, std::string newName) {
  // Checked against the local tags first, which saves a request that would clash with an existing
  // name.
  if (tagContainBy(newName)) {
    common::showErrorToast(window_, "Tag " + newName + " already exists");
    co_return false;
  }
  auto alive = engine::guard(window_);
  const AbJson body{{"old", oldName}, {"new", newName}};
  co_return co_await alive(_write(HttpMethod::put, "/api/ab/tag/rename/", body.dump(), "renameTag"));
}

QCoro::Task<bool> Ab::setTagColor(std::string tag, uint32_t color) {
  return _write(HttpMethod::put, "/api/ab/tag/update/", AbJson{{"name", tag}, {"color", color}}.dump(), "setTagColor");
}

QCoro::Task<bool> Ab::deleteTag(std::string tag) {
  // The server gets a list even for a single tag: work is sent as ["work"].
  return _write(HttpMethod::del, "/api/ab/tag/", AbJson::array({tag}).dump(), "deleteTag");
}

// Copies what differs from the recent peer into the book's peer and sends just those fields. True
// means the server accepted a change; false covers both nothing to send and a refusal.
QCoro::Task<bool> Ab::_trySyncOnePeer(Peer& peer, const Peer& recent, QUrl url, http_service::Headers headers,
                                      bool& saveNeeded) {
  AbJson body = AbJson::object();
  // A missing sameServer counts as false. When it is true, the user name, host name and platform
  // are left alone, and only the hash below can change.
  if (!peer.sameServer.value_or(false)) {
    const std::pair<const char*, QString Peer::*> fields[] = {
        {"username", &Peer::username}, {"hostname", &Peer::hostname}, {"platform", &Peer::platform}};
    for (const auto& [key, field] : fields) {
      // An empty recent value does not overwrite a known one. With host names pc1 in the book and
      // pc2 in the recent list, the body gets pc2; an empty recent name keeps pc1.
      if (!(recent.*field).isEmpty() && recent.*field != peer.*field) {
        peer.*field = recent.*field;
        body[key] = (recent.*field).toStdString();
      }
    }
  }
  if (personal && !recent.hash.isEmpty() && recent.hash != peer.hash) {
    peer.hash = recent.hash;
    body["hash"] = recent.hash.toStdString();
    // Set before the request, so the new hash is saved to the cache even when the server refuses
    // it.
    saveNeeded = true;
  }
  if (body.empty()) co_return false;
  // Added after the emptiness check, which would otherwise always find something to send.
  body["id"] = peer.id.toStdString();
  auto alive = engine::guard(window_);
  const http_service::Response response = co_await alive(http_service::put(window_, url, headers, body.dump()));
  const std::string error = ab_model::_jsonDecodeActionResp(response);
  if (error.empty()) co_return true;
  debugLog("syncOnePeer errMsg: " + error);
  co_return false;
}

// A peer refused by the server is passed over and the loop goes on, while an exception ends the
// whole sync.
QCoro::Task<> Ab::syncFromRecent(std::vector<Peer> recent) {
  auto alive = engine::guard(window_);
  engine::Engine* w = &window_;
  bool uiChanged = false;
  bool saveNeeded = false;
  try {
    const QUrl url = _bookUrl(co_await alive(core(*w).mainGetApiServer()), "/api/ab/peer/update/");
    const http_service::Headers headers = _headers(false);
    // The loop walks the list held at its start, so a pull that puts another list into abPeers
    // during an await does not change what is being walked.
    const Peers::PeerList peers = abPeers;
    for (Peer& peer : *peers) {
      auto match = std::find_if(recent.begin(), recent.end(), [&](const Peer& r) { return r.id == peer.id; });
      if (match == recent.end()) continue;
      if (co_await alive(_trySyncOnePeer(peer, *match, url, headers, saveNeeded))) uiChanged = true;
    }
    // Listeners are told only when this book is the one on show and at least one change was
    // accepted.
    if (uiChanged && abModel(*w).currentAbName.get() == bookProfile.name) notifyListeners();
    if (saveNeeded) abModel(*w)._saveCache();
  } catch (const std::exception& error) {
    debugLog(std::string("syncFromRecent err: ") + error.what());
  }
}

}  // namespace models
