#pragma once
// A page of a book's peers as the account server usually answers it, read in one pass: a JSON object without
// "error" whose "total" is a positive integer and whose "data" is a list of peer objects, their keys of the
// types and lengths Peer::fromJson reads and their "tags" lists of texts. Any other page is left to the general reading
// (a JSON document, then Peer::fromJson for each element), which gives the same peers for such a page.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "models/peer_model.h"

namespace simdjson::dom {
class parser;
}

namespace models {

struct PlainPeerPage {
  long long total = 0;
  std::vector<Peer> peers;
};

// Reads the pages of one fetch; its buffers serve every page after the first.
class PlainPeerPageReader {
 public:
  PlainPeerPageReader();
  ~PlainPeerPageReader();
  PlainPeerPageReader(const PlainPeerPageReader&) = delete;
  PlainPeerPageReader& operator=(const PlainPeerPageReader&) = delete;

  // Null when the body is not such a page.
  std::optional<PlainPeerPage> read(const std::string& body);

 private:
  std::unique_ptr<simdjson::dom::parser> parser_;
};

}  // namespace models
