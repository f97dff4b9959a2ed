#pragma once
// The ID field's suggestions: the rules that merge the known peers, pick the IDs of an online query and apply
// its answer, and the rule that picks the candidates for a typed text. The loader and the suggestion row live
// in common/widgets/autocomplete/.
#include <QString>
#include <set>
#include <string>
#include <vector>

#include "models/peer_model.h"

namespace autocomplete {

// At most this many IDs go into one online query.
inline constexpr size_t kMaxQueryIds = 20;

// One peer per ID, in the order the IDs first come: the address-book, group, discovered and recent peers, then a
// bare peer for each recent ID that none of them holds. The first source's fields win; online when any source
// has the peer online. Empty IDs are left out.
std::vector<models::Peer> mergeAutocompletePeers(const std::vector<models::Peer>& abPeers,
                                                 const std::vector<models::Peer>& groupPeers,
                                                 const std::vector<models::Peer>& lanPeers,
                                                 const std::vector<models::Peer>& recentPeers,
                                                 const std::vector<std::string>& recentIds);
// The first kMaxQueryIds distinct non-empty IDs, in order.
std::vector<QString> autocompleteOnlineQueryIds(const std::vector<models::Peer>& peers);
// Online for an ID among onlineIds, else offline for one among offlineIds, else unchanged; true when any changed.
bool updateAutocompletePeerOnlineStates(std::vector<models::Peer>& peers, const std::set<QString>& offlineIds,
                                        const std::set<QString>& onlineIds);

}  // namespace autocomplete

namespace common {

// The query of a typed text: without blanks when that is an integer, else as typed; lower-cased.
std::string autocompleteQuery(const std::string& text);
// The peers, in order, whose lower-cased id, username, hostname or alias contains the query.
std::vector<models::Peer> autocompleteMatches(const std::vector<models::Peer>& peers, const std::string& query);
// The list's height limit for n candidates, within 0 … 200.
int autocompleteListHeight(size_t n);

}  // namespace common
