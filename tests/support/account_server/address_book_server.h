#pragma once
// The address-book and accessible-device routes of the local account server. Every request's bearer token must
// be one the account server issued (else 401).
//   GET  /api/device-group/accessible, /api/users, /api/peers    paged by current/pageSize: {"total", "data"}
//   POST /api/ab/personal, /api/ab/settings, /api/ab/shared/profiles, /api/ab/peers, /api/ab/tags/<guid>
//   POST /api/ab/peer/add/<guid>, PUT /api/ab/peer/update/<guid>, DELETE /api/ab/peer/<guid>
//   POST /api/ab/tag/add/<guid>, PUT /api/ab/tag/rename/<guid>, PUT /api/ab/tag/update/<guid>, DELETE /api/ab/tag/<guid>
//   GET, POST /api/ab                                           the legacy document, double-encoded
// A write answers 200 with an empty body, or {"error": ...} when the book is read-only or full. In legacy mode
// the personal-book and switch routes answer 404; without shared books the settings and profile routes do.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "account_server.h"

namespace account_test {

struct SeedBook {
  std::string guid;
  std::string name;
  std::string owner;                 // user name
  bool personal = false;             // the owner's personal book
  int rule = 3;                      // for members: 1 read-only, 2 read/write, 3 full control
  nlohmann::ordered_json info;       // null or {"password": ...}
  std::vector<std::string> members;  // users who see a shared book
  std::vector<nlohmann::ordered_json> peers;
  std::vector<nlohmann::ordered_json> tags;  // {"name", "color"}
};

// A book ada sees: her own when personal, else bob's shared with her under the rule.
SeedBook bookForAda(const std::string& guid, const std::string& name, bool personal, int rule);

class AddressBookServer {
 public:
  explicit AddressBookServer(AccountServer& account);

  // {"device_groups": [{"name"}], "devices": [PeerPayload objects], "address_books": {"legacy": bool,
  //  "shared": bool, "max_peer_one_ab": n, "books": [{"guid", "name", "owner", "personal", "rule", "info",
  //  "members", "peers", "tags", "generated_peers": n}], "legacy_books": {"<user>": {"data": {...},
  //  "licensed_devices": n}}}}. The users come from the account server's seed.
  void seed(const nlohmann::json& seed);
  void setLegacyMode(bool legacy);
  void setSharedBooks(bool shared);
  void setMaxPeersPerBook(int max);
  void addBook(SeedBook book);
  void addDevice(nlohmann::json device);
  void addDeviceGroup(const std::string& name);
  // The book as the server holds it now; an empty book when unknown.
  SeedBook book(const std::string& guid);
  // The stored legacy document of the user (the text inside "data"), empty when none.
  std::string legacyDocument(const std::string& user);
  void setLegacyDocument(const std::string& user, const std::string& document, std::optional<int> licensedDevices);

 private:
  using Handler = HttpReply (AddressBookServer::*)(const HttpRequest&, const std::string& user);
  void on(const std::string& method, const std::string& path, Handler handler, bool prefix = false);
  HttpReply deviceGroups(const HttpRequest& request, const std::string& user);
  HttpReply users(const HttpRequest& request, const std::string& user);
  HttpReply devices(const HttpRequest& request, const std::string& user);
  HttpReply personal(const HttpRequest& request, const std::string& user);
  HttpReply settings(const HttpRequest& request, const std::string& user);
  HttpReply profiles(const HttpRequest& request, const std::string& user);
  HttpReply bookPeers(const HttpRequest& request, const std::string& user);
  HttpReply bookTags(const HttpRequest& request, const std::string& user);
  HttpReply addPeer(const HttpRequest& request, const std::string& user);
  HttpReply updatePeer(const HttpRequest& request, const std::string& user);
  HttpReply deletePeers(const HttpRequest& request, const std::string& user);
  HttpReply addTag(const HttpRequest& request, const std::string& user);
  HttpReply renameTag(const HttpRequest& request, const std::string& user);
  HttpReply updateTag(const HttpRequest& request, const std::string& user);
  HttpReply deleteTag(const HttpRequest& request, const std::string& user);
  HttpReply legacyGet(const HttpRequest& request, const std::string& user);
  HttpReply legacyPost(const HttpRequest& request, const std::string& user);

  // The book addressed by the path's last segment that the user may see; null when none.
  SeedBook* visibleBook(const std::string& guid, const std::string& user);
  int ruleOf(const SeedBook& book, const std::string& user) const;
  // The error reply of a write the user may not make, or none.
  std::optional<HttpReply> writeRefused(const SeedBook* book, const std::string& user, bool adding);
  SeedBook& personalBookOf(const std::string& user);

  AccountServer& account_;
  std::mutex mutex_;
  bool legacy_ = false;
  bool shared_ = true;
  int maxPeersPerBook_ = 0;
  std::vector<SeedBook> books_;
  std::vector<std::string> deviceGroups_;
  std::vector<nlohmann::json> devices_;
  struct LegacyBook {
    std::string document;
    std::optional<int> licensedDevices;
  };
  std::map<std::string, LegacyBook> legacyBooks_;
  unsigned long nextGuid_ = 1;
};

}  // namespace account_test
