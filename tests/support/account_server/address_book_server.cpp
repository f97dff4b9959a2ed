/*
 * Keeps address books, devices, device groups and legacy documents in memory and serves them as
 * JSON on the account server's HTTP routes. A request first has its bearer token resolved to a
 * user name, then reaches a member handler with that name. Handlers that touch the stored data
 * lock one shared mutex, find the book the user may see, ask whether a write is refused, and then
 * change the book in place. The helpers that find or judge a book take no lock themselves, so they
 * rely on the handler holding it. Seeding goes through the public setters, which lock one by one.
 */
#include "address_book_server.h"

#include <algorithm>

namespace account_test {

// Ada is listed as a member in both cases. In a personal book she is also the owner, and ownership
// is checked first, so the rule has no effect on her there; in bob's book her membership is what
// makes the rule apply.
SeedBook bookForAda(const std::string& guid, const std::string& name, bool personal, int rule) {
  SeedBook seeded;
  seeded.guid = guid;
  seeded.name = name;
  seeded.personal = personal;
  seeded.owner = personal ? "ada" : "bob";
  seeded.rule = rule;
  seeded.members = {"ada"};
  return seeded;
}

namespace {

using Json = nlohmann::json;
using OJson = nlohmann::ordered_json;

// The default status is 200 because refusals such as a full book are reported in the body; callers
// pass 400, 401 or 404 where the request itself is rejected.
HttpReply error(const std::string& text, int status = 200) { return HttpReply::json({{"error", text}}, status); }

// Success of a write: the body stays empty, so the content type is cleared too rather than
// announcing a format for nothing.
HttpReply done() {
  HttpReply reply;
  reply.contentType.clear();
  return reply;
}

// Takes ordered_json so the keys are written in insertion order; the plain json type would sort
// them by name.
HttpReply orderedReply(const OJson& body) {
  HttpReply reply;
  reply.body = body.dump();
  return reply;
}

// "a%20b" becomes "a b". A '%' with fewer than two characters after it is copied as it stands, and
// '+' is not turned into a space.
std::string percentDecoded(const std::string& raw) {
  std::string decoded;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '%' && i + 2 < raw.size()) {
      decoded += static_cast<char>(std::stoi(raw.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      decoded += raw[i];
    }
  }
  return decoded;
}

// The query parameter's decoded value; empty when absent.
std::string queryValue(const std::string& target, const std::string& name) {
  const auto question = target.find('?');
  if (question == std::string::npos) return {};
  std::string query = target.substr(question + 1);
  size_t start = 0;
  // The bound is inclusive so that an empty last pair is still looked at; the loop ends because
  // start then becomes size + 1.
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    const std::string pair = query.substr(start, end - start);
    const auto equals = pair.find('=');
    // Without an '=' the position is npos, so substr takes the whole pair as the name and the
    // value comes out empty. The name is compared undecoded, and the first match wins.
    if (pair.substr(0, equals) == name) {
      return percentDecoded(equals == std::string::npos ? std::string() : pair.substr(equals + 1));
    }
    start = end + 1;
  }
  return {};
}

// The path's last segment, percent-decoded.
std::string lastSegment(const HttpRequest& request) {
  const std::string path = request.path();
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is taken.
  return percentDecoded(path.substr(path.rfind('/') + 1));
}

// Absent, non-numeric or out-of-range text gives the fallback, while zero and negative numbers are
// raised to 1. The result of a parsed number is thus at least 1, which keeps the offset computed
// in page() from going negative.
int pageNumber(const HttpRequest& request, const char* name, int fallback) {
  const std::string text = queryValue(request.target, name);
  try {
    return text.empty() ? fallback : std::max(1, std::stoi(text));
  } catch (const std::exception&) {
    return fallback;
  }
}

// {"total", "data"} of one page of the items, written item by item (the answer's text, without copying the items).
template <typename Item>
std::string page(const HttpRequest& request, const std::vector<Item>& items) {
  const int current = pageNumber(request, "current", 1);
  const int size = pageNumber(request, "pageSize", 10);
  std::string body = "{\"total\":" + std::to_string(items.size()) + ",\"data\":[";
  // Pages count from 1: current=3 with pageSize=10 starts at index 20 and stops before 30. A start
  // beyond the end leaves "data" empty, while "total" still gives the full count.
  const size_t from = static_cast<size_t>(current - 1) * static_cast<size_t>(size);
  for (size_t i = from; i < items.size() && i < from + static_cast<size_t>(size); ++i) {
    if (i > from) body += ',';
    body += items[i].dump();
  }
  return body + "]}";
}

// For text that is already serialised JSON, such as the result of page(), which must not be
// encoded a second time.
HttpReply bodyReply(std::string body) {
  HttpReply reply;
  reply.body = std::move(body);
  return reply;
}

// Treats a missing key and a value of another type alike, as an empty string, where value() would
// throw on a type mismatch.
std::string textOf(const Json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The content depends on the index alone, so seeded bulk data is repeatable: index 0 gives id
// "100000000" on Windows, index 1 gives "100000001" on Linux.
OJson generatedPeer(size_t index) {
  const std::string id = std::to_string(100000000 + index);
  return OJson{{"id", id}, {"hash", ""}, {"username", "user" + std::to_string(index)},
               {"hostname", "host-" + std::to_string(index)}, {"platform", index % 2 ? "Linux" : "Windows"},
               {"alias", ""}, {"tags", OJson::array({"bulk"})}};
}

}  // namespace

// The routes marked true carry a book guid as the last path segment and so match by prefix. The
// registered handlers capture this object, so it must outlive any request the account server can
// still pass to them.
AddressBookServer::AddressBookServer(AccountServer& account) : account_(account) {
  on("GET", "/api/device-group/accessible", &AddressBookServer::deviceGroups);
  on("GET", "/api/users", &AddressBookServer::users);
  on("GET", "/api/peers", &AddressBookServer::devices);
  on("POST", "/api/ab/personal", &AddressBookServer::personal);
  on("POST", "/api/ab/settings", &AddressBookServer::settings);
  on("POST", "/api/ab/shared/profiles", &AddressBookServer::profiles);
  on("POST", "/api/ab/peers", &AddressBookServer::bookPeers);
  on("POST", "/api/ab/tags/", &AddressBookServer::bookTags, true);
  on("POST", "/api/ab/peer/add/", &AddressBookServer::addPeer, true);
  on("PUT", "/api/ab/peer/update/", &AddressBookServer::updatePeer, true);
  on("DELETE", "/api/ab/peer/", &AddressBookServer::deletePeers, true);
  on("POST", "/api/ab/tag/add/", &AddressBookServer::addTag, true);
  on("PUT", "/api/ab/tag/rename/", &AddressBookServer::renameTag, true);
  on("PUT", "/api/ab/tag/update/", &AddressBookServer::updateTag, true);
  on("DELETE", "/api/ab/tag/", &AddressBookServer::deleteTag, true);
  on("GET", "/api/ab", &AddressBookServer::legacyGet);
  on("POST", "/api/ab", &AddressBookServer::legacyPost);
}

// Wraps the handler so that it runs only with a known user; the token is looked up before the
// handler takes mutex_.
void AddressBookServer::on(const std::string& method, const std::string& path, Handler handler, bool prefix) {
  RouteHandler checked = [this, handler](const HttpRequest& request) {
    const std::optional<std::string> authorization = request.header("Authorization");
    const std::string bearer = "Bearer ";
    std::optional<std::string> user;
    // rfind with position 0 can match only at the start, making this a starts-with test for
    // "Bearer ".
    if (authorization && authorization->rfind(bearer, 0) == 0) user = account_.userOfToken(authorization->substr(bearer.size()));
    if (!user) return error("Invalid token", 401);
    return (this->*handler)(request, *user);
  };
  if (prefix) {
    account_.http().routePrefix(method, path, std::move(checked));
  } else {
    account_.http().route(method, path, std::move(checked));
  }
}

// Holds no lock here because each setter takes the non-recursive mutex itself. Books and devices
// are appended to what is already there, whereas the two switches and the limit are overwritten,
// falling back to their defaults when the keys are missing.
void AddressBookServer::seed(const Json& seed) {
  for (const Json& group : seed.value("device_groups", Json::array())) addDeviceGroup(textOf(group, "name"));
  for (const Json& device : seed.value("devices", Json::array())) addDevice(device);
  const Json books = seed.value("address_books", Json::object());
  setLegacyMode(books.value("legacy", false));
  setSharedBooks(books.value("shared", true));
  setMaxPeersPerBook(books.value("max_peer_one_ab", 0));
  for (const Json& entry : books.value("books", Json::array())) {
    SeedBook book;
    book.guid = textOf(entry, "guid");
    book.name = textOf(entry, "name");
    book.owner = textOf(entry, "owner");
    book.personal = entry.value("personal", false);
    book.rule = entry.value("rule", 3);
    // The two JSON types keep objects in different containers, so the value is converted by way of
    // its text.
    book.info = entry.contains("info") ? OJson::parse(entry["info"].dump()) : OJson();
    for (const Json& member : entry.value("members", Json::array())) book.members.push_back(member.get<std::string>());
    for (const Json& peer : entry.value("peers", Json::array())) book.peers.push_back(OJson::parse(peer.dump()));
    for (const Json& tag : entry.value("tags", Json::array())) book.tags.push_back(OJson::parse(tag.dump()));
    const size_t generated = entry.value("generated_peers", 0);
    // Generated peers follow the listed ones and skip the max_peer_one_ab check, which applies to
    // the add route.
    for (size_t i = 0; i < generated; ++i) book.peers.push_back(generatedPeer(i));
    addBook(std::move(book));
  }
  const Json legacyBooks = books.value("legacy_books", Json::object());
  for (const auto& [user, legacy] : legacyBooks.items()) {
    std::optional<int> limit;
    if (legacy.contains("licensed_devices")) limit = legacy["licensed_devices"].get<int>();
    // The data object is stored as text, since the legacy answer carries the document as a string
    // inside JSON. A missing "data" is stored as "{}".
    setLegacyDocument(user, legacy.value("data", Json::object()).dump(), limit);
  }
}

void AddressBookServer::setLegacyMode(bool legacy) {
  std::lock_guard lock(mutex_);
  legacy_ = legacy;
}

void AddressBookServer::setSharedBooks(bool shared) {
  std::lock_guard lock(mutex_);
  shared_ = shared;
}

void AddressBookServer::setMaxPeersPerBook(int max) {
  std::lock_guard lock(mutex_);
  maxPeersPerBook_ = max;
}

void AddressBookServer::addBook(SeedBook book) {
  std::lock_guard lock(mutex_);
  // The counter is shared with personalBookOf, so numbers do not repeat between the two: "book-1"
  // may be followed by "personal-2".
  if (book.guid.empty()) book.guid = "book-" + std::to_string(nextGuid_++);
  books_.push_back(std::move(book));
}

void AddressBookServer::addDevice(Json device) {
  std::lock_guard lock(mutex_);
  devices_.push_back(std::move(device));
}

void AddressBookServer::addDeviceGroup(const std::string& name) {
  std::lock_guard lock(mutex_);
  deviceGroups_.push_back(name);
}

// Returns a copy, so a caller can inspect it without the lock and will not see later changes.
SeedBook AddressBookServer::book(const std::string& guid) {
  std::lock_guard lock(mutex_);
  for (const SeedBook& book : books_) {
    if (book.guid == guid) return book;
  }
  return {};
}

std::string AddressBookServer::legacyDocument(const std::string& user) {
  std::lock_guard lock(mutex_);
  auto it = legacyBooks_.find(user);
  return it == legacyBooks_.end() ? std::string() : it->second.document;
}

// Replaces the document and the device limit together; passing no limit removes an earlier one,
// unlike a post by the user, which keeps it.
void AddressBookServer::setLegacyDocument(const std::string& user, const std::string& document,
                                          std::optional<int> licensedDevices) {
  std::lock_guard lock(mutex_);
  legacyBooks_[user] = {document, licensedDevices};
}

HttpReply AddressBookServer::deviceGroups(const HttpRequest& request, const std::string&) {
  std::lock_guard lock(mutex_);
  std::vector<OJson> groups;
  for (const std::string& name : deviceGroups_) groups.push_back(OJson{{"name", name}});
  return bodyReply(page(request, groups));
}

// Needs no lock on mutex_, as it reads the account server's users and none of the books. Filtering
// comes before paging, so "total" counts just the listed users; any status parameter other than
// "1" lists everyone.
HttpReply AddressBookServer::users(const HttpRequest& request, const std::string&) {
  const bool onlyNormal = queryValue(request.target, "status") == "1";
  std::vector<Json> listed;
  for (const SeedUser& user : account_.users()) {
    if (!onlyNormal || user.status == 1) listed.push_back(userJson(user));
  }
  return bodyReply(page(request, listed));
}

HttpReply AddressBookServer::devices(const HttpRequest& request, const std::string&) {
  std::lock_guard lock(mutex_);
  return bodyReply(page(request, devices_));
}

// Creates the book on first use, so asking again returns the same guid. The caller must hold
// mutex_, and the reference lasts only until books_ grows again.
SeedBook& AddressBookServer::personalBookOf(const std::string& user) {
  for (SeedBook& book : books_) {
    if (book.personal && book.owner == user) return book;
  }
  SeedBook book;
  book.guid = "personal-" + std::to_string(nextGuid_++);
  book.name = "My address book";
  book.owner = user;
  book.personal = true;
  books_.push_back(std::move(book));
  return books_.back();
}

HttpReply AddressBookServer::personal(const HttpRequest&, const std::string& user) {
  std::lock_guard lock(mutex_);
  if (legacy_) return error("Not found", 404);
  return HttpReply::json({{"guid", personalBookOf(user).guid}});
}

HttpReply AddressBookServer::settings(const HttpRequest&, const std::string&) {
  std::lock_guard lock(mutex_);
  if (legacy_ || !shared_) return error("Not found", 404);
  return HttpReply::json({{"max_peer_one_ab", maxPeersPerBook_}});
}

// The owner has full control whatever the book's rule says, and 0 means no access. With rule 1,
// bob as owner gets 3, member ada gets 1 and anyone else gets 0.
int AddressBookServer::ruleOf(const SeedBook& book, const std::string& user) const {
  if (book.owner == user) return 3;
  return std::find(book.members.begin(), book.members.end(), user) != book.members.end() ? book.rule : 0;
}

HttpReply AddressBookServer::profiles(const HttpRequest& request, const std::string& user) {
  std::lock_guard lock(mutex_);
  if (legacy_ || !shared_) return error("Not found", 404);
  std::vector<OJson> listed;
  for (const SeedBook& book : books_) {
    // Personal books are left out, even for their owner, who gets the guid from the personal
    // route.
    if (book.personal || ruleOf(book, user) == 0) continue;
    listed.push_back(OJson{{"guid", book.guid}, {"name", book.name}, {"owner", book.owner}, {"note", ""},
                           {"info", book.info}, {"rule", ruleOf(book, user)}});
  }
  return bodyReply(page(request, listed));
}

// A personal book is visible to its owner alone, even if it lists members. The pointer leads into
// books_, so it is valid only while the caller holds mutex_ and adds no book.
SeedBook* AddressBookServer::visibleBook(const std::string& guid, const std::string& user) {
  for (SeedBook& book : books_) {
    if (book.guid == guid && (book.personal ? book.owner == user : ruleOf(book, user) > 0)) return &book;
  }
  return nullptr;
}

// The order matters: the null test must come before the book is read. Owners of personal books
// need no rule check, because visibleBook has already ruled out other users.
std::optional<HttpReply> AddressBookServer::writeRefused(const SeedBook* book, const std::string& user, bool adding) {
  if (legacy_) return error("Not found", 404);
  if (!book) return error("No such address book");
  if (!book->personal && ruleOf(*book, user) < 2) return error("No permission");
  // A limit of 0 means unlimited. With a limit of 2 the third peer is refused; updates, deletions
  // and tag changes pass adding as false and still work on a full book.
  if (adding && maxPeersPerBook_ > 0 && book->peers.size() >= static_cast<size_t>(maxPeersPerBook_)) {
    return error("exceed_max_devices");
  }
  return std::nullopt;
}

HttpReply AddressBookServer::bookPeers(const HttpRequest& request, const std::string& user) {
  std::lock_guard lock(mutex_);
  if (legacy_) return error("Not found", 404);
  const SeedBook* book = visibleBook(queryValue(request.target, "ab"), user);
  if (!book) return error("No such address book");
  return bodyReply(page(request, book->peers));
}

HttpReply AddressBookServer::bookTags(const HttpRequest& request, const std::string& user) {
  std::lock_guard lock(mutex_);
  if (legacy_) return error("Not found", 404);
  const SeedBook* book = visibleBook(lastSegment(request), user);
  if (!book) return error("No such address book");
  OJson tags = OJson::array();
  for (const OJson& tag : book->tags) tags.push_back(tag);
  return orderedReply(tags);
}

HttpReply AddressBookServer::addPeer(const HttpRequest& request, const std::string& user) {
  std::lock_guard lock(mutex_);
  SeedBook* book = visibleBook(lastSegment(request), user);
  if (auto refused = writeRefused(book, user, true)) return *refused;
  // With exceptions switched off, malformed text parses to a discarded value, which is not an
  // object and so ends in the 400 below.
  const OJson peer = OJson::parse(request.body, nullptr, false);
  if (!peer.is_object() || !peer.contains("id")) return error("Invalid peer", 400);
  for (const OJson& held : book->peers) {
    // Ids are compared as JSON values, so the string "1" and the number 1 count as different.
    if (held["id"] == peer["id"]) return error("Peer already exists");
  }
  book->peers.push_back(peer);
  return done();
}

HttpReply AddressBookServer::updatePeer(const HttpRequest& request, const std::string& user) {
  std::lock_guard lock(mutex_);
  SeedBook* book = visibleBook(lastSegment(request), user);
  if (auto refused = writeRefused(book, user, false)) return *refused;
  const OJson change = OJson::parse(request.body, nullptr, false);
  if (!change.is_object() || !change.contains("id")) return error("Invalid peer", 400);
  for (OJson& held : book->peers) {
    if (held["id"] != change["id"]) continue;
    // Merges at the top level: keys missing from the change keep their values, while a sent "tags"
    // array replaces the old one whole.
    for (const auto& [key, value] : change.items()) held[key] = value;
    return done();
  }
  return error("Peer not found");
}

HttpReply AddressBookServer::deletePeers(const HttpRequest& request, const std::string& user) {
  std::lock_guard lock(mutex_);
  SeedBook* book = visibleBook(lastSegment(request), user);
  if (auto refused = writeRefused(book, user, false)) return *refused;
  const Json ids = Json::parse(request.body, nullptr, false);
  if (!ids.is_array()) return error("Invalid ids", 400);
  // Ids that match no peer are ignored, and the answer is the same. The peer's id is reparsed
  // because the request was read into the other JSON type.
  std::erase_if(book->peers, [&](const OJson& peer) {
    return std::find(ids.begin(), ids.end(), Json::parse(peer["id"].dump())) != ids.end();
  });
  return done();
}

HttpReply AddressBookServer::addTag(const HttpRequest& request, const std::string& user) {
  std::lock_guard lock(mutex_);
  SeedBook* book = visibleBook(lastSegment(request), user);
  if (auto refused = writeRefused(book, user, false)) return *refused;
  const OJson tag = OJson::parse(request.body, nullptr, false);
  if (!tag.is_object() || !tag.contains("name") || !tag.contains("color")) return error("Invalid tag", 400);
  for (OJson& held : book->tags) {
    if (held["name"] == tag["name"]) {
      // Adding a name that exists recolours that tag instead of creating a duplicate.
      held["color"] = tag["color"];
      return done();
    }
  }
  book->tags.push_back(OJson{{"name", tag["name"]}, {"color", tag["color"]}});
  return done();
}

HttpReply AddressBookServer::renameTag(const HttpRequest& request, const std::string& user) {
  std::lock_guard lock(mutex_);
  SeedBook* book = visibleBook(lastSegment(request), user);
  if (auto refused = writeRefused(book, user, false)) return *refused;
  const OJson change = OJson::parse(request.body, nullptr, false);
  if (!change.is_object() || !change.contains("old") || !change.contains("new")) return error("Invalid tag", 400);
  for (OJson& tag : book->tags) {
    if (tag["name"] == change["old"]) tag["name"] = change["new"];
  }
  // Peers refer to tags by name, so the new name must be written into them as well or they would
  // keep pointing at a tag the book no longer has.
  for (OJson& peer : book->peers) {
    if (!peer.contains("tags") || !peer["tags"].is_array()) continue;
    for (OJson& tag : peer["tags"]) {
      if (tag == change["old"]) tag = change["new"];
    }
  }
  return done();
}

HttpReply AddressBookServer::updateTag(const HttpRequest& request, const std::string& user) {
  std::lock_guard lock(mutex_);
  SeedBook* book = visibleBook(lastSegment(request), user);
  if (auto refused = writeRefused(book, user, false)) return *refused;
  const OJson change = OJson::parse(request.body, nullptr, false);
  if (!change.is_object() || !change.contains("name") || !change.contains("color")) return error("Invalid tag", 400);
  // Colours live only in the book's tag list, so peers need no change. An unknown name changes
  // nothing and still succeeds.
  for (OJson& tag : book->tags) {
    if (tag["name"] == change["name"]) tag["color"] = change["color"];
  }
  return done();
}

HttpReply AddressBookServer::deleteTag(const HttpRequest& request, const std::string& user) {
  std::lock_guard lock(mutex_);
  SeedBook* book = visibleBook(lastSegment(request), user);
  if (auto refused = writeRefused(book, user, false)) return *refused;
  const OJson names = OJson::parse(request.body, nullptr, false);
  if (!names.is_array()) return error("Invalid tags", 400);
  std::erase_if(book->tags, [&](const OJson& tag) { return std::find(names.begin(), names.end(), tag["name"]) != names.end(); });
  for (OJson& peer : book->peers) {
    if (!peer.contains("tags") || !peer["tags"].is_array()) continue;
    // The deleted names are dropped from the peers too: deleting ["a"] turns a peer's ["a","b"]
    // into ["b"], with the order of the rest kept.
    OJson kept = OJson::array();
    for (const OJson& tag : peer["tags"]) {
      if (std::find(names.begin(), names.end(), tag) == names.end()) kept.push_back(tag);
    }
    peer["tags"] = kept;
  }
  return done();
}

// Answers whatever the legacy switch says. A user with no stored document gets the JSON literal
// null, and the device limit appears only when one was set.
HttpReply AddressBookServer::legacyGet(const HttpRequest& request, const std::string& user) {
  std::lock_guard lock(mutex_);
  auto it = legacyBooks_.find(user);
  HttpReply reply;
  if (it == legacyBooks_.end()) {
    reply.body = "null";
  } else {
    // The document is text already, so dump() escapes it as a string and the client has to parse
    // twice.
    OJson body{{"data", it->second.document}};
    if (it->second.licensedDevices) body["licensed_devices"] = *it->second.licensedDevices;
    reply.body = body.dump();
  }
  const std::optional<std::string> accepted = request.header("Accept-Encoding");
  // Compression comes last, over the finished body, and the header must go with it so that the
  // client knows to unpack.
  if (accepted && accepted->find("gzip") != std::string::npos) {
    reply.body = gzipped(reply.body);
    reply.headers.emplace_back("Content-Encoding", "gzip");
  }
  return reply;
}

HttpReply AddressBookServer::legacyPost(const HttpRequest& request, const std::string& user) {
  const Json body = Json::parse(request.body, nullptr, false);
  // "data" must be a string and is stored as received, without checking that it holds valid JSON.
  if (!body.is_object() || !body.contains("data") || !body["data"].is_string()) return error("Invalid data", 400);
  std::lock_guard lock(mutex_);
  // Indexing creates the entry for a user's first post, without a device limit; for an existing
  // entry only the text changes and the limit stays.
  legacyBooks_[user].document = body["data"].get<std::string>();
  return done();
}

}  // namespace account_test
