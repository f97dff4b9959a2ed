// The readers of the account server's answers: the "error" text, the pages of peers, shared profiles, users,
// accessible devices and device groups, and the legacy book. The input's first line names the reader, the rest
// is the body. None crashes, however deep the body; a refusal gives the reader's own reason, never the JSON
// library's; an "error" shows as one short line; a page of peers that the one-pass reader takes reads the same
// by the document's reader.
#include <string>
#include <string_view>
#include <vector>

#include "common/tovs/account_records.h"
#include "fuzz_target.h"
#include "models/ab_profile.h"
#include "models/account_answer.h"
#include "models/account_pages.h"
#include "models/legacy_ab.h"
#include "models/peer_model.h"
#include "models/plain_peer_page.h"

namespace norvane_fuzz {

namespace {

using account_answer::Json;

http_service::Response answerOf(std::string_view body) {
  http_service::Response response;
  response.statusCode = 200;
  response.body = std::string(body);
  return response;
}

template <typename Read>
std::vector<std::string> pageOf(std::string_view body, Read read) {
  std::vector<std::string> kept;
  account_pages::readListPage(answerOf(body), [&](const Json& element) {
    kept.push_back(read(element));
    return true;
  });
  return kept;
}

std::string written(const models::Peer& peer) { return peer.toJson().dump(); }

void readPeers(std::string_view body) {
  const std::vector<std::string> general = pageOf(body, [](const Json& e) { return written(models::Peer::fromJson(e)); });
  models::PlainPeerPageReader reader;
  const std::optional<models::PlainPeerPage> plain = reader.read(std::string(body));
  if (!plain) return;
  std::vector<std::string> fast;
  for (const models::Peer& peer : plain->peers) fast.push_back(written(peer));
  require(fast == general, "the one-pass reader gives the document reader's peers");
}

void readError(std::string_view body) {
  const Json answer = account_answer::decode(std::string(body), 200, account_answer::Shape::object);
  auto error = answer.find("error");
  if (error == answer.end()) throw account_answer::RequestFailed("no error");
  const std::string text = account_answer::errorText(*error);
  require(text.find('\n') == std::string::npos, "an error is one line");
  require(text.size() <= 120 * 4 + 3, "an error is short");
}

void readLegacy(std::string_view body) {
  const Json answer = account_answer::decode(std::string(body), 200, account_answer::Shape::object);
  if (auto error = answer.find("error"); error != answer.end()) throw account_answer::RequestFailed(account_answer::errorText(*error));
  auto data = answer.find("data");
  if (data == answer.end() || !data->is_string()) throw account_answer::RequestFailed("data is not a text");
  const Json document = account_answer::decodeInner(data->get_ref<const std::string&>(), "data");
  if (!document.is_null()) models::LegacyAb::readDocument(document);
}

void read(std::string_view kind, std::string_view body) {
  if (kind == "error") return readError(body);
  if (kind == "peers") return readPeers(body);
  if (kind == "legacy") return readLegacy(body);
  if (kind == "profiles") {
    pageOf(body, [](const Json& e) { return models::AbProfile::fromJson(e).name; });
  } else if (kind == "users") {
    pageOf(body, [](const Json& e) { return tovs::UserPayload::fromJson(e).name; });
  } else if (kind == "devices") {
    pageOf(body, [](const Json& e) { return written(tovs::PeerPayload::fromJson(e).toPeer()); });
  } else if (kind == "groups") {
    pageOf(body, [](const Json& e) { return tovs::DeviceGroupPayload::fromJson(e).name; });
  } else {
    throw account_answer::RequestFailed("no such reader");
  }
}

}  // namespace

Verdict run_one_input(std::span<const std::uint8_t> input) {
  const std::string_view text = as_text(input);
  const size_t line = text.find('\n');
  if (line == std::string_view::npos) return Verdict::Refused;
  try {
    read(text.substr(0, line), text.substr(line + 1));
  } catch (const std::exception& error) {
    require(dynamic_cast<const Json::exception*>(&error) == nullptr, "a refusal gives the reader's own reason");
    return Verdict::Refused;
  }
  return Verdict::Read;
}

}  // namespace norvane_fuzz
