// The address-book model's cache kept by the core and its sync with the recent sessions.
#include <algorithm>

#include "common/common.h"
#include "models/global_ffi.h"
#include "common/json_text.h"
#include "engine/lifetime_guard.h"
#include "models/ab.h"
#include "models/ab_model.h"
#include "models/account_answer.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "models/user_model.h"

namespace models {

namespace {

using account_answer::debugLog;


}  // namespace

// Writes the owner's mark first, then the books, and leaves the write to the core without waiting
// for it. The mark is derived from the present access token; loadCache drops a cache whose mark
// differs.
void AbModel::_saveCache() {
  try {
    std::string cache = "{";
    json_text::appendKey(cache, "access_token");
    json_text::appendText(cache, account_answer::ownerMark(core(window_).mainGetLocalOption("access_token")));
    json_text::appendKey(cache, "ab_entries");
    cache += _serializeCache();
    cache += '}';
    engine::spawn(core(window_).mainSaveAb(cache));
  } catch (const std::exception& error) {
    debugLog(std::string("ab save:") + error.what());
  }
}

// Written as text: a document of every peer would cost more than the rest of a pull.
std::string AbModel::_serializeCache() const {
  std::string entries = "[";
  const std::string currentName = current().name();
  for (const auto& [name, book] : abByName) {
    // Of the shared books the current one alone is kept. With the personal book, A and B held and
    // B current, the cache gets the personal book and B.
    if (!book->isPersonal() && name != currentName) continue;
    const auto* ab = dynamic_cast<const Ab*>(book.get());
    json_text::separate(entries);
    entries += '{';
    json_text::appendKey(entries, "guid");
    json_text::appendText(entries, ab ? ab->bookProfile.guid : std::string());
    json_text::appendKey(entries, "name");
    json_text::appendText(entries, name);
    json_text::appendKey(entries, "tags");
    entries += '[';
    for (const std::string& tag : book->abTags) {
      json_text::separate(entries);
      json_text::appendText(entries, tag);
    }
    entries += ']';
    json_text::appendKey(entries, "peers");
    entries += '[';
    const bool withHashes = book->isPersonal();
    for (const Peer& peer : *book->abPeers) {
      json_text::separate(entries);
      peer.appendCustomJson(entries, withHashes);
    }
    entries += ']';
    AbJson colors = AbJson::object();
    for (const auto& [tag, color] : book->abTagColors) colors[tag] = color;
    json_text::appendKey(entries, "tag_colors");
    // The colours are stored as JSON text inside a string, not as a nested object, and
    // _deserializeCache parses that string a second time.
    json_text::appendText(entries, colors.dump());
    entries += '}';
  }
  return entries + "]";
}

// Tries the cache once. The flag is set after the loading check, so a call made during a pull does
// not use up the try.
QCoro::Task<> AbModel::loadCache() {
  if (cacheLoadTried || current().loadingIndicator.get()) co_return;
  cacheLoadTried = true;
  engine::Engine* w = &window_;
  const std::string token = core(*w).mainGetLocalOption("access_token");
  if (token.empty()) co_return;
  auto alive = engine::guard(*w);
  try {
    const std::string text = co_await alive(core(*w).mainLoadAb());
    // A pull may have begun while the core was reading; its result is newer, so the cache is
    // dropped.
    if (currentAbLoading().get()) co_return;
    const AbJson data = AbJson::parse(text);
    if (data.is_null()) co_return;
    if (!data.is_object()) throw std::runtime_error("the cache is not an object");
    if (data.value("access_token", AbJson()) != AbJson(account_answer::ownerMark(token))) co_return;
    _deserializeCache(data);
    // These steps need the restored books: legacy mode follows from the legacy book's presence,
    // and trySetCurrentToLast selects a name only if it is held.
    legacyAbMode.set(book(kLegacyAbName) != nullptr);
    trySetCurrentToLast();
    _refreshTab();
  } catch (const std::exception& error) {
    debugLog(std::string("load ab cache: ") + error.what());
  }
}

void AbModel::_deserializeCache(const AbJson& data) {
  // QCoro tasks start at once, so reset() has emptied the book list before spawn returns and the
  // loop below fills a clean one. Its part after the core call runs later and touches no books.
  engine::spawn(reset());
  auto entries = data.find("ab_entries");
  if (entries == data.end() || !entries->is_array()) return;
  for (const AbJson& entry : *entries) {
    if (!entry.is_object()) continue;
    auto name = entry.find("name");
    auto guid = entry.find("guid");
    std::shared_ptr<BaseAb> restored;
    if (name != entry.end() && name->is_string() && name->get<std::string>() == kLegacyAbName) {
      restored = std::make_shared<LegacyAb>(window_);
    } else if (name == entry.end() || guid == entry.end() || !name->is_string() || !guid->is_string()) {
      continue;
    } else {
      const std::string bookName = name->get<std::string>();
      // The cache holds just the guid and name of a profile. The other fields start empty, with
      // the read rule, until _pullList hands the book a full profile.
      restored = std::make_shared<Ab>(window_, AbProfile{guid->get<std::string>(), bookName, "", AbJson(), ShareRule::read},
                                      bookName == kPersonalAbName);
    }
    _putBook(name->get<std::string>(), restored);
    if (auto tags = entry.find("tags"); tags != entry.end() && tags->is_array()) {
      for (const AbJson& tag : *tags) restored->abTags.push_back(tag.is_string() ? tag.get<std::string>() : tag.dump());
    }
    if (auto peers = entry.find("peers"); peers != entry.end() && peers->is_array()) {
      for (const AbJson& peer : *peers) {
        // Ends the whole restore: loadCache logs the error, and books put before this entry stay
        // in the list.
        if (!peer.is_object()) throw std::runtime_error("a cached peer is not an object");
        restored->abPeers->push_back(Peer::fromJson(peer));
      }
    }
    if (auto colors = entry.find("tag_colors"); colors != entry.end() && colors->is_string()) {
      const AbJson decoded = AbJson::parse(colors->get<std::string>());
      for (const auto& [tag, color] : decoded.items()) restored->abTagColors[tag] = color.get<uint32_t>();
    }
    restored->notifyListeners();
  }
  if (!entries->empty()) _callbackPeerUpdate();
}

// Runs every 500 ms but acts on counts divisible by six (0, 6, 12), so every 3 s. Setting the
// count to 0 makes the next tick act.
void AbModel::_onSyncTick() {
  const long long tick = syncTickCount++;
  if (tick % 6 != 0) return;
  engine::Engine& window = window_;
  if (!models::globalFFI(window).userModel->isLogin() || !profileListPulled) return;
  const BaseAb& book = current();
  if (!book.lastPullOk || !book.isWritable()) return;
  engine::spawn(_syncFromRecent());
}

// The flag keeps a slow sync from overlapping with the next tick's. The inner coroutine catches
// standard exceptions, so they do not leave the flag set.
QCoro::Task<> AbModel::_syncFromRecent() {
  if (recentSyncRunning) co_return;
  auto alive = engine::guard(window_);
  recentSyncRunning = true;
  co_await alive(_syncFromRecentWithoutLock());
  recentSyncRunning = false;
}

QCoro::Task<> AbModel::_syncFromRecentWithoutLock() {
  auto alive = engine::guard(window_);
  try {
    if (!ab_model::shouldSyncAb(window_)) co_return;
    std::vector<Peer> recent = co_await alive(_getRecentPeers());
    if (recent.empty()) co_return;
    debugLog("sync from recent, len: " + std::to_string(recent.size()));
    // Looked up after the wait, since the current book may have changed meanwhile; for the same
    // reason the tick's checks are repeated. The shared pointer keeps the book alive during its
    // sync.
    std::shared_ptr<BaseAb> book = this->book(currentAbName.get());
    if (book && book->isWritable() && book->lastPullOk) co_await alive(book->syncFromRecent(std::move(recent)));
  } catch (const std::exception& error) {
    debugLog(std::string("_syncFromRecentWithoutLock: ") + error.what());
  }
}

QCoro::Task<std::vector<Peer>> AbModel::_getRecentPeers() {
  auto alive = engine::guard(window_);
  engine::Engine* w = &window_;
  std::vector<Peer> peers;
  try {
    // An empty id list reaches the core only for a full sync; without new ids the other branch
    // returns early. The pending flag is cleared before the waits, so a request made during them
    // survives for the next run.
    AbJson ids = AbJson::array();
    if (fullRecentSyncPending) {
      fullRecentSyncPending = false;
    } else {
      const std::string text = co_await alive(core(*w).mainGetNewStoredPeers());
      if (text.empty()) co_return peers;
      for (const AbJson& id : AbJson::parse(text)) ids.push_back(id.is_string() ? id.get<std::string>() : id.dump());
      if (ids.empty()) co_return peers;
    }
    const std::string records = co_await alive(core(*w).mainLoadRecentPeersForAb(ids.dump()));
    if (records.empty()) co_return peers;
    for (const AbJson& element : AbJson::parse(records)) {
      if (element.is_object()) peers.push_back(Peer::fromJson(element));
    }
  } catch (const std::exception& error) {
    debugLog(std::string("getRecentPeers: ") + error.what());
    peers.clear();
  }
  co_return peers;
}

// Stores "Y" for on; for off, "N" in a custom client and an empty text elsewhere. shouldSyncAb
// compares with "Y", so both count as off. The next tick then starts with a full sync.
QCoro::Task<> AbModel::setShouldAsync(bool value) {
  auto alive = engine::guard(window_);
  engine::Engine* w = &window_;
  const std::string stored = value ? "Y" : common::isCustomClient(*w) ? "N" : "";
  co_await alive(core(*w).mainSetLocalOption("sync-ab-with-recent-sessions", stored));
  fullRecentSyncPending = true;
  syncTickCount = 0;
}

}  // namespace models
