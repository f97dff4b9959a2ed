#pragma once
// A personal or shared book of the account server's address-book API: pulled page by page, changed by one
// request per item, addressed by its profile's guid.
#include <QUrl>
#include <string>
#include <vector>

#include "common/http_service.h"
#include "models/ab_profile.h"
#include "models/base_ab.h"

namespace models {

class Ab : public BaseAb {
 public:
  Ab(engine::Engine& window, AbProfile profile, bool personal)
      : BaseAb(window), bookProfile(std::move(profile)), personal(personal) {}

  AbProfile bookProfile;
  const bool personal;

  std::string name() const override { return personal ? kPersonalAbName : bookProfile.name; }
  bool isWritable() const override;
  bool isFull() const override;
  void setSharedProfile(AbProfile profile) { bookProfile = std::move(profile); }

  QCoro::Task<bool> pullAbImpl(bool quiet) override;
  QCoro::Task<std::optional<std::string>> addPeers(std::vector<AbJson> peers) override;
  QCoro::Task<bool> changeTagForPeers(std::vector<std::string> ids, std::vector<std::string> tags) override;
  QCoro::Task<bool> changeAlias(std::string id, std::string alias) override;
  QCoro::Task<bool> changeNote(std::string id, std::string note) override;
  QCoro::Task<bool> changeSharedPassword(std::string id, std::string password) override;
  QCoro::Task<bool> changePersonalHashPassword(std::string id, std::string hash) override;
  QCoro::Task<bool> deletePeers(std::vector<std::string> ids) override;
  QCoro::Task<bool> addTags(std::vector<std::string> tags, TagColors colors) override;
  QCoro::Task<bool> renameTag(std::string oldName, std::string newName) override;
  QCoro::Task<bool> setTagColor(std::string tag, uint32_t color) override;
  QCoro::Task<bool> deleteTag(std::string tag) override;
  QCoro::Task<> syncFromRecent(std::vector<Peer> recent) override;

 private:
  QCoro::Task<bool> _fetchPeers(std::vector<Peer>& peers, bool quiet);
  QCoro::Task<bool> _fetchTags(std::vector<AbTag>& tags, bool quiet);
  QCoro::Task<bool> _setPassword(AbJson body);
  // One truth-valued write: an error text is shown in a red toast, an exception logged under operation.
  QCoro::Task<bool> _write(http_service::HttpMethod method, std::string path, std::string body, std::string operation);
  QCoro::Task<bool> _trySyncOnePeer(Peer& peer, const Peer& recent, QUrl url, http_service::Headers headers,
                                    bool& saveNeeded);
  // "<api><path><guid>", the guid percent-encoded as one path segment.
  QUrl _bookUrl(const std::string& api, const std::string& path) const;
  http_service::Headers _headers(bool emptyBody) const;
  // After a fetch: a shown pull error with a 401 signs the account out.
  void _signOutOnRejection();

  int lastStatus_ = 0;
};

namespace ab_model {
// The body as a JSON list or object; else throws the body or the parser's text ("HTTP <status>, " unless 200).
AbJson _jsonDecodeRespList(const std::string& body, int statusCode);
AbJson _jsonDecodeRespMap(const std::string& body, int statusCode);
// The empty text for a 200 answer without a body, else the error text of the write.
std::string _jsonDecodeActionResp(const http_service::Response& response);
// Sends one request of the account's address-book routes.
QCoro::Task<http_service::Response> send(engine::Engine& window, http_service::HttpMethod method, QUrl url,
                                         http_service::Headers headers, std::optional<std::string> body);
}  // namespace ab_model

}  // namespace models
