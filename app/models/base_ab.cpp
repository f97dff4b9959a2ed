/*
 * Runs the parts of an address book that do not depend on its kind. A pull passes through pullAb,
 * which lets one run at a time, calls the kind's pullAbImpl and turns a thrown error into a log
 * line. The outcome is left in lastPullOk, false until the pull reports success.
 */
#include "models/base_ab.h"

#include <algorithm>

#include "engine/lifetime_guard.h"
#include "models/account_answer.h"

namespace models {

AbTag AbTag::fromJson(const AbJson& json) {
  AbTag tag;
  // A missing or null name leaves the tag's name empty; a name that is not text throws.
  if (auto it = json.find("name"); it != json.end() && !it->is_null()) tag.name = it->get<std::string>();
  auto color = json.find("color");
  if (color == json.end() || !color->is_number_integer()) throw std::runtime_error("tag color is not an integer");
  tag.color = color->get<uint32_t>();
  return tag;
}

bool BaseAb::isPersonal() const {
  const std::string own = name();
  return own == kPersonalAbName || own == kLegacyAbName;
}

QCoro::Task<> BaseAb::pullAb(bool quiet) {
  if (pullRunning) co_return;
  auto alive = engine::guard(window_);
  pullRunning = true;
  // A quiet pull keeps the earlier error text and does not switch the loading indicator on.
  if (!quiet) {
    loadingIndicator.set(true);
    pullErrorText.set("");
  }
  lastPullOk = false;
  account_answer::debugLog("pull ab \"" + name() + "\"");
  try {
    lastPullOk = co_await alive(pullAbImpl(quiet));
  } catch (const std::exception& error) {
    account_answer::debugLog(std::string("Error occurred while pulling address book: ") + error.what());
  }
  loadingIndicator.set(false);
  pullRunning = false;
}

bool BaseAb::tagContainBy(const std::string& tag) const {
  return std::find(abTags.begin(), abTags.end(), tag) != abTags.end();
}

void BaseAb::removeNonExistentTags(AbJson& peer) const {
  auto it = peer.find("tags");
  if (it == peer.end()) return;
  // Copied because the erase invalidates the iterator. With "tags" erased first, an entry that is
  // not text, on which get throws, leaves the peer without tags.
  const AbJson tags = *it;
  peer.erase("tags");
  if (!tags.is_array()) return;
  try {
    AbJson kept = AbJson::array();
    for (const AbJson& tag : tags) {
      if (tagContainBy(tag.get<std::string>())) kept.push_back(tag);
    }
    peer["tags"] = std::move(kept);
  } catch (const std::exception& error) {
    account_answer::debugLog(std::string("removeNonExistentTags: ") + error.what());
  }
}

void BaseAb::setPeers(std::vector<Peer> peers) {
  // A new vector is allocated, so a holder of the previous list keeps it unchanged.
  abPeers = std::make_shared<std::vector<Peer>>(std::move(peers));
  notifyListeners();
}

std::vector<uint32_t> BaseAb::usedColors() const {
  std::vector<uint32_t> used;
  for (const auto& [tag, color] : abTagColors) used.push_back(color);
  return used;
}

}  // namespace models
