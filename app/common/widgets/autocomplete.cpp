/*
 * Holds the rules behind the ID suggestions as plain functions without state of their own. In the
 * namespace autocomplete, one function merges the sources into a list, one takes the IDs to ask
 * about from a list and one writes the answer back into it. In the namespace common, the typed
 * text becomes a query, the query filters a list and the number of candidates gives the list
 * height.
 */
#include "common/widgets/autocomplete.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "common/formatter/id_formatter.h"

namespace autocomplete {

std::vector<models::Peer> mergeAutocompletePeers(const std::vector<models::Peer>& abPeers,
                                                 const std::vector<models::Peer>& groupPeers,
                                                 const std::vector<models::Peer>& lanPeers,
                                                 const std::vector<models::Peer>& recentPeers,
                                                 const std::vector<std::string>& recentIds) {
  std::vector<models::Peer> merged;
  std::map<QString, size_t> indexOf;
  auto addPeer = [&](const models::Peer& peer) {
    if (peer.id.isEmpty()) return;
    // The index is the place the peer would take in merged; when the ID is known, emplace inserts
    // nothing and gives the entry of the first one.
    auto [it, added] = indexOf.emplace(peer.id, merged.size());
    if (added) {
      merged.push_back(models::Peer::copy(peer));
    } else if (peer.online) {
      // A later duplicate can only switch online on, so an offline copy never hides an online one.
      merged[it->second].online = true;
    }
  };
  for (const auto* source : {&abPeers, &groupPeers, &lanPeers, &recentPeers}) {
    for (const models::Peer& peer : *source) addPeer(peer);
  }
  for (const std::string& id : recentIds) {
    const QString key = QString::fromStdString(id);
    if (key.isEmpty() || indexOf.count(key)) continue;
    indexOf.emplace(key, merged.size());
    merged.push_back(models::Peer::fromJson({{"id", id}}));
  }
  return merged;
}

std::vector<QString> autocompleteOnlineQueryIds(const std::vector<models::Peer>& peers) {
  std::vector<QString> ids;
  for (const models::Peer& peer : peers) {
    if (ids.size() >= kMaxQueryIds) break;
    if (peer.id.isEmpty() || std::find(ids.begin(), ids.end(), peer.id) != ids.end()) continue;
    ids.push_back(peer.id);
  }
  return ids;
}

bool updateAutocompletePeerOnlineStates(std::vector<models::Peer>& peers, const std::set<QString>& offlineIds,
                                        const std::set<QString>& onlineIds) {
  bool changed = false;
  for (models::Peer& peer : peers) {
    bool online = peer.online;
    // Being in onlineIds is tested first, so an ID in both sets counts as online.
    if (onlineIds.count(peer.id)) {
      online = true;
    } else if (offlineIds.count(peer.id)) {
      online = false;
    }
    changed = changed || online != peer.online;
    peer.online = online;
  }
  return changed;
}

}  // namespace autocomplete

namespace common {
namespace {

std::string lower(std::string text) {
  // The unsigned char matters: std::tolower is undefined for negative values, which the bytes of
  // UTF-8 text can be.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// An optional sign and decimal digits.
bool isInteger(const std::string& text) {
  size_t i = text.size() > 0 && (text[0] == '+' || text[0] == '-') ? 1 : 0;
  // Empty text or a lone sign has no digits and is no integer.
  if (i == text.size()) return false;
  return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(i), text.end(),
                     [](unsigned char c) { return std::isdigit(c); });
}

}  // namespace

std::string autocompleteQuery(const std::string& text) {
  std::string trimmed = id_formatter::trimID(text);
  // So "123 456" searches for "123456", while "My PC" keeps its blank and becomes "my pc".
  return lower(isInteger(trimmed) ? trimmed : text);
}

std::vector<models::Peer> autocompleteMatches(const std::vector<models::Peer>& peers, const std::string& query) {
  const QString q = QString::fromStdString(query);
  auto has = [&q](const QString& field) { return field.contains(q, Qt::CaseInsensitive); };
  std::vector<models::Peer> out;
  for (const auto& p : peers) {
    if (has(p.id) || has(p.username) || has(p.hostname) || has(p.alias)) out.push_back(p);
  }
  return out;
}

int autocompleteListHeight(size_t n) {
  // One, three and four rows have their own heights, others count 50 each: 2 gives 100, 5 gives
  // 250 and is cut to 200, 0 stays 0. The cap of 1000 keeps the product within int.
  int height = n == 1 ? 52 : n == 3 ? 146 : n == 4 ? 193 : static_cast<int>(std::min<size_t>(n, 1000)) * 50;
  return std::clamp(height, 0, 200);
}

}  // namespace common
