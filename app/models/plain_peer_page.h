#pragma once
// A page of a book's peers as the account server usually answers it, read in one pass: a JSON object without
// "error" whose "total" is a positive integer and whose "data" is a list of peer objects, their keys of the
// types Peer::fromJson reads and their "tags" lists of texts. Any other page is left to the general reading
// (a JSON document, then Peer::fromJson for each element), which gives the same peers for such a page.
#include <optional>
#include <string>
#include <vector>

#include "models/peer_model.h"

namespace models {

struct PlainPeerPage {
  long long total = 0;
  std::vector<Peer> peers;
};

// Null when the body is not such a page.
std::optional<PlainPeerPage> readPlainPeerPage(const std::string& body);

}  // namespace models
