/*
 * Keeps an address book in memory and exchanges it with the server's /api/ab path as one JSON
 * document. A pull goes through readDocument and _deserialize, which replace peers, tags and
 * colours together. Edits change the memory first and then send the whole book with pushAb, so a
 * failed push returns false but does not undo the local change. Peers from other sources go
 * through _merge, which decides field by field what may overwrite the held entry.
 */
#include "models/legacy_ab.h"

#include <QUrl>
#include <algorithm>
#include <set>

#include "common/common.h"
#include "common/formatting.h"
#include "models/global_ffi.h"
#include "common/http_service.h"
#include "common/server_error_text.h"
#include "common/toast.h"
#include "engine/lifetime_guard.h"
#include "models/ab.h"
#include "models/ab_model.h"
#include "models/account_answer.h"
#include "models/group_model.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "models/user_model.h"
#include "utils/freed_memory.h"

namespace models {

namespace {

using account_answer::debugLog;
using account_answer::RequestFailed;


std::string lowered(std::string text) {
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
  // plain char may hold for bytes above 127.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

http_service::Headers legacyHeaders(engine::Engine& window) {
  http_service::Headers headers = common::getHttpHeaders(window);
  headers["Content-Type"] = "application/json";
  return headers;
}

// Compares exactly the five fields that _merge can change, so syncFromRecent can tell whether a
// merge had any effect.
bool peerSyncEqual(const Peer& a, const Peer& b) {
  return a.hash == b.hash && a.username == b.username && a.platform == b.platform && a.hostname == b.hostname &&
         a.alias == b.alias;
}

}  // namespace

// A limit of 0 or less means no limit. With a limit of 100, the book is full from the 100th peer
// on.
bool LegacyAb::isFull() const { return deviceLimit > 0 && static_cast<long long>(abPeers->size()) >= deviceLimit; }

void LegacyAb::_fillMissingColors() {
  for (const std::string& tag : abTags) {
    // Existing colours are kept. usedColors() is asked again for each tag, after the earlier tags
    // have received theirs.
    if (abTagColors.find(tag) == abTagColors.end()) abTagColors[tag] = common::str2color2(tag, usedColors());
  }
}

// Returns true when the answer carried a data field that could be read. A body of "null" empties
// the book and an empty body leaves it as it is; both return false. Failures are caught here and
// also end in false.
QCoro::Task<bool> LegacyAb::pullAbImpl(bool quiet) {
  auto alive = engine::guard(window_);
  engine::Engine* w = &window_;
  bool read = false;
  try {
    const QUrl url(QString::fromStdString(co_await alive(core(*w).mainGetApiServer()) + "/api/ab"));
    http_service::Headers headers = legacyHeaders(*w);
    headers["Accept-Encoding"] = "gzip";
    const http_service::Response response = co_await alive(http_service::get(*w, url, headers));
    // Stored before the body is parsed, so the check for 401 further down still has the status
    // when parsing throws.
    lastStatus_ = response.statusCode;
    if (lowered(response.body) == "null") {
      abTags.clear();
      abTagColors.clear();
      setPeers({});
    } else if (!response.body.empty()) {
      std::string decoded;
      const AbJson answer = ab_model::_jsonDecodeRespMap(common::decodedBody(response, decoded), response.statusCode);
      if (auto error = answer.find("error"); error != answer.end()) throw RequestFailed(account_answer::errorText(*error));
      if (auto data = answer.find("data"); data != answer.end()) {
        // The limit has to be taken before _deserialize, which cuts the peer list to it. If the
        // field is missing or no integer, the earlier limit stays.
        if (auto limit = answer.find("licensed_devices"); limit != answer.end() && limit->is_number_integer()) {
          deviceLimit = limit->get<int>();
        }
        if (!data->is_string()) throw RequestFailed("data is not a text");
        // The data field is a text that itself contains JSON, so it needs a second decoding. If
        // that yields null, the book is left alone but still counts as read.
        const AbJson document = account_answer::decodeInner(data->get_ref<const std::string&>(), "data");
        if (!document.is_null()) _deserialize(document);
        read = true;
      }
    }
  } catch (const std::exception& error) {
    // A quiet pull leaves pullErrorText untouched, so its own failure does not lead to the reset
    // below; that needs an error text as well as status 401.
    if (!quiet) {
      pullErrorText.set(common::translate(*w, "pull_ab_failed_tip") + ": " +
                        common::translate(*w, account_answer::shownReason(error)));
    }
  }
  if (!pullErrorText.get().empty() && lastStatus_ == 401) engine::spawn(models::globalFFI(*w).userModel->reset(true));
  utils::releaseFreedMemorySoon(*w);
  co_return read;
}

// A missing section, or one of the wrong type, stays empty. A tag_colors text that holds something
// other than an object of integers throws instead.
LegacyDocument LegacyAb::readDocument(const AbJson& document) {
  LegacyDocument read;
  if (auto tags = document.find("tags"); tags != document.end() && tags->is_array()) {
    for (const AbJson& tag : *tags) read.tags.push_back(tag.is_string() ? tag.get<std::string>() : tag.dump());
  }
  if (auto list = document.find("peers"); list != document.end() && list->is_array()) {
    for (const AbJson& element : *list) read.peers.push_back(Peer::fromJson(element));
  }
  if (auto colors = document.find("tag_colors"); colors != document.end() && colors->is_string()) {
    // The colours are JSON text within the document, so they are decoded once more on their own.
    const AbJson decoded = account_answer::decodeInner(colors->get_ref<const std::string&>(), "tag_colors");
    if (!decoded.is_object()) throw RequestFailed("tag_colors is not an object");
    for (const auto& [tag, color] : decoded.items()) {
      if (!color.is_number_integer()) throw RequestFailed("a tag colour is not an integer");
      read.colors[tag] = color.get<uint32_t>();
    }
  }
  return read;
}

void LegacyAb::_deserialize(const AbJson& document) {
  // Everything is read before the first member changes, so a throw here leaves the old book whole.
  LegacyDocument read = readDocument(document);
  std::set<QString> online;
  // The online flags of the held peers are remembered by id and put on the new entries below;
  // without this, a pull would lose them.
  for (const Peer& peer : *abPeers) {
    if (peer.online) online.insert(peer.id);
  }
  abTags = std::move(read.tags);
  abTagColors.clear();
  std::vector<Peer> peers = std::move(read.peers);
  // Keeps the first peers in document order: with a limit of 3 and 5 peers, the last two are
  // dropped.
  if (deviceLimit > 0 && static_cast<long long>(peers.size()) > deviceLimit) peers.resize(deviceLimit);
  for (Peer& peer : peers) peer.online = online.count(peer.id) > 0;
  setPeers(std::move(peers));
  for (const auto& [tag, color] : read.colors) abTagColors[tag] = color;
  // Has to follow the colours from the document, or tags would get a generated colour before their
  // own is known.
  _fillMissingColors();
  notifyListeners();
}

AbJson LegacyAb::_serialize() {
  AbJson peers = AbJson::array();
  for (const Peer& peer : *abPeers) peers.push_back(peer.toCustomJson(true));
  // Gives each tag a colour before writing, which is why this method is not const.
  _fillMissingColors();
  AbJson colors = AbJson::object();
  for (const auto& [tag, color] : abTagColors) colors[tag] = color;
  AbJson tags = AbJson::array();
  for (const std::string& tag : abTags) tags.push_back(tag);
  // tag_colors is written as a text, not an object, because readDocument expects it so. pushAb
  // then turns the whole result into a text again for its data field.
  return AbJson{{"tags", std::move(tags)}, {"peers", std::move(peers)}, {"tag_colors", colors.dump()}};
}

QCoro::Task<bool> LegacyAb::pushAb(bool toastIfFail, bool toastIfSucc) {
  debugLog(std::string("pushAb: toastIfFail:") + (toastIfFail ? "true" : "false") +
           ", toastIfSucc:" + (toastIfSucc ? "true" : "false"));
  engine::Engine* w = &window_;
  // Without a login nothing is sent: the result is false, with no toast, and an earlier
  // pushErrorText stays.
  if (!models::globalFFI(*w).userModel->isLogin()) co_return false;
  auto alive = engine::guard(window_);
  pushErrorText.set("");
  notifyListeners();
  bool ok = false;
  try {
    const QUrl url(QString::fromStdString(co_await alive(core(*w).mainGetApiServer()) + "/api/ab"));
    // The book is serialized after the address has been awaited, so edits made during that wait
    // are included.
    const std::string body = AbJson{{"data", _serialize().dump()}}.dump();
    const http_service::Response response = co_await alive(http_service::post(*w, url, legacyHeaders(*w), body));
    if (response.statusCode == 200 && (response.body.empty() || lowered(response.body) == "null")) {
      ok = true;
    } else {
      const AbJson answer = ab_model::_jsonDecodeRespMap(common::decode_http_response(response), response.statusCode);
      // An error field counts as failure even with status 200, so it is checked before the status.
      if (auto error = answer.find("error"); error != answer.end()) throw RequestFailed(account_answer::errorText(*error));
      if (response.statusCode != 200) throw RequestFailed(common::serverErrorText(response.statusCode, response.body));
      ok = true;
    }
  } catch (const std::exception& error) {
    pushErrorText.set(common::translate(*w, "push_ab_failed_tip") + ": " +
                      common::translate(*w, account_answer::shownReason(error)));
  }
  if (!ok && toastIfFail) common::showErrorToast(*w, pushErrorText.get());
  if (ok && toastIfSucc) common::showToast(*w, common::translate(*w, "Successful"));
  co_return ok;
}

// Incoming values win when they are not empty, but the alias works the other way round: a held
// alias "Office" survives an incoming "PC", and only an empty one is filled. Tags are not touched.
void LegacyAb::_merge(const Peer& incoming, Peer& held) {
  if (!incoming.hash.isEmpty()) held.hash = incoming.hash;
  if (!incoming.username.isEmpty()) held.username = incoming.username;
  if (!incoming.hostname.isEmpty()) held.hostname = incoming.hostname;
  if (!incoming.platform.isEmpty()) held.platform = incoming.platform;
  if (held.alias.isEmpty()) held.alias = incoming.alias;
}

// Fills gaps only: a field that already has a value is kept, and a peer the group does not know
// stays unchanged.
void LegacyAb::_mergePeerFromGroup(Peer& held) const {
  const GroupModel& group = *models::globalFFI(window_).groupModel;
  auto it = std::find_if(group.peers->begin(), group.peers->end(), [&](const Peer& p) { return p.id == held.id; });
  if (it == group.peers->end()) return;
  if (held.username.isEmpty()) held.username = it->username;
  if (held.hostname.isEmpty()) held.hostname = it->hostname;
  if (held.platform.isEmpty()) held.platform = it->platform;
}

// Returns nullopt on success, otherwise the message to show. With a limit of 10, 9 peers held and
// 3 new ones given, the first is added and pushed, and the answer is the limit message.
QCoro::Task<std::optional<std::string>> LegacyAb::addPeers(std::vector<AbJson> peers) {
  auto alive = engine::guard(window_);
  engine::Engine* w = &window_;
  bool full = false;
  for (AbJson& map : peers) {
    if (isFull()) {
      full = true;
      break;
    }
    // Removed before the Peer is built, so the password does not enter the book or the document
    // sent from it.
    map.erase("password");
    Peer incoming = Peer::fromJson(map);
    auto held = std::find_if(abPeers->begin(), abPeers->end(), [&](const Peer& p) { return p.id == incoming.id; });
    if (held == abPeers->end()) {
      abPeers->push_back(std::move(incoming));
    } else {
      _merge(incoming, *held);
      // Comes after _merge, so group data fills only what the incoming entry left empty.
      _mergePeerFromGroup(*held);
    }
  }
  // A failed push is reported ahead of the limit; the added peers stay in memory either way.
  if (!co_await alive(pushAb())) co_return std::string("Failed to push to server");
  if (full) co_return common::translate(*w, "exceed_max_devices");
  co_return std::nullopt;
}

QCoro::Task<bool> LegacyAb::changeTagForPeers(std::vector<std::string> ids, std::vector<std::string> tags) {
  AbJson list = AbJson::array();
  for (const std::string& tag : tags) list.push_back(tag);
  for (Peer& peer : *abPeers) {
    // The given tags replace the peer's list; they are not added to it.
    if (std::find(ids.begin(), ids.end(), peer.id.toStdString()) != ids.end()) peer.tags = list;
  }
  auto alive = engine::guard(window_);
  co_return co_await alive(pushAb());
}

QCoro::Task<bool> LegacyAb::changeAlias(std::string id, std::string alias) {
  const QString wanted = QString::fromStdString(id);
  auto held = std::find_if(abPeers->begin(), abPeers->end(), [&](const Peer& p) { return p.id == wanted; });
  // An unknown id gives false without a push.
  if (held == abPeers->end()) co_return false;
  held->alias = QString::fromStdString(alias);
  auto alive = engine::guard(window_);
  co_return co_await alive(pushAb());
}

// Notes and shared passwords are refused here: both methods return false without changing a peer
// or pushing.
QCoro::Task<bool> LegacyAb::changeNote(std::string, std::string) { co_return false; }

QCoro::Task<bool> LegacyAb::changeSharedPassword(std::string, std::string) { co_return false; }

QCoro::Task<bool> LegacyAb::changePersonalHashPassword(std::string id, std::string hash) {
  const QString wanted = QString::fromStdString(id);
  const QString next = QString::fromStdString(hash);
  auto held = std::find_if(abPeers->begin(), abPeers->end(), [&](const Peer& p) { return p.id == wanted; });
  // An unknown id or an unchanged hash counts as success, which saves sending the whole book for
  // nothing.
  if (held == abPeers->end() || held->hash == next) co_return true;
  held->hash = next;
  auto alive = engine::guard(window_);
  co_return co_await alive(pushAb(false, false));
}

QCoro::Task<bool> LegacyAb::deletePeers(std::vector<std::string> ids) {
  std::erase_if(*abPeers, [&](const Peer& p) { return std::find(ids.begin(), ids.end(), p.id.toStdString()) != ids.end(); });
  // Listeners hear of the removal before the push, so they need not wait for the server.
  notifyListeners();
  auto alive = engine::guard(window_);
  co_return co_await alive(pushAb());
}

QCoro::Task<bool> LegacyAb::addTags(std::vector<std::string> tags, TagColors colors) {
  for (const std::string& tag : tags) {
    if (!tagContainBy(tag)) abTags.push_back(tag);
    // A given colour is used only for a tag that has none yet; addTags does not recolour a tag.
    if (abTagColors.find(tag) == abTagColors.end()) {
      auto given = colors.find(tag);
      abTagColors[tag] = given != colors.end() ? given->second : common::str2color2(tag, usedColors());
    }
  }
  auto alive = engine::guard(window_);
  co_return co_await alive(pushAb());
}

QCoro::Task<bool> LegacyAb::renameTag(std::string oldName, std::string newName) {
  // This also refuses renaming an existing tag to its own name.
  if (tagContainBy(newName)) {
    common::showErrorToast(window_, "Tag " + newName + " already exists");
    co_return false;
  }
  // Replacing in place keeps the tag's position in the list.
  std::replace(abTags.begin(), abTags.end(), oldName, newName);
  for (Peer& peer : *abPeers) {
    for (auto& tag : peer.tags) {
      if (tag.is_string() && tag.get<std::string>() == oldName) tag = newName;
    }
  }
  if (auto it = abTagColors.find(oldName); it != abTagColors.end()) {
    // The colour is copied first because erasing the entry invalidates the iterator.
    const uint32_t color = it->second;
    abTagColors.erase(it);
    abTagColors[newName] = color;
  }
  auto alive = engine::guard(window_);
  co_return co_await alive(pushAb());
}

QCoro::Task<bool> LegacyAb::setTagColor(std::string tag, uint32_t color) {
  // An unknown tag gets no colour, but the push below still takes place.
  if (tagContainBy(tag)) abTagColors[tag] = color;
  auto alive = engine::guard(window_);
  co_return co_await alive(pushAb());
}

QCoro::Task<bool> LegacyAb::deleteTag(std::string tag) {
  // The selection belongs to the model's current book. The tag is taken out of it too, so that no
  // selection of a deleted tag remains.
  std::vector<std::string>& selected = models::globalFFI(window_).abModel->current().abSelectedTags;
  std::erase(selected, tag);
  std::erase(abTags, tag);
  abTagColors.erase(tag);
  for (Peer& peer : *abPeers) {
    AbJson kept = AbJson::array();
    for (const auto& held : peer.tags) {
      // Entries that are not texts are kept, since only a text can match the tag.
      if (!(held.is_string() && held.get<std::string>() == tag)) kept.push_back(held);
    }
    peer.tags = std::move(kept);
  }
  auto alive = engine::guard(window_);
  co_return co_await alive(pushAb());
}

QCoro::Task<> LegacyAb::syncFromRecent(std::vector<Peer> recent) {
  bool changed = false;
  for (const Peer& peer : recent) {
    auto held = std::find_if(abPeers->begin(), abPeers->end(), [&](const Peer& p) { return p.id == peer.id; });
    if (held == abPeers->end()) {
      // Continues instead of stopping, because later peers may already be in the book and can
      // still be merged.
      if (isFull()) continue;
      abPeers->push_back(peer);
      changed = true;
    } else {
      // The merge changes the entry in place, so the comparison needs a copy from before it.
      const Peer before = Peer::copy(*held);
      _merge(peer, *held);
      if (!peerSyncEqual(before, *held)) changed = true;
    }
  }
  if (!changed) co_return;
  auto alive = engine::guard(window_);
  engine::Engine* w = &window_;
  // The push shows no toasts and its result is not used: the tab is refreshed after a failure as
  // well.
  co_await alive(pushAb(false, false));
  models::globalFFI(*w).abModel->_refreshTab();
}

}  // namespace models
