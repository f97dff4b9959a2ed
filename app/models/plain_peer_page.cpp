#include "models/plain_peer_page.h"

#include <simdjson.h>

#include <algorithm>
#include <string_view>

#include "common/tovs/record_bounds.h"

namespace models {

namespace {

namespace dom = simdjson::dom;
using Type = dom::element_type;

QString text(std::string_view value) { return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())); }

// Peer::textKeys with their lengths known.
const std::vector<std::pair<std::string_view, QString Peer::*>>& textKeys() {
  static const std::vector<std::pair<std::string_view, QString Peer::*>> keys(Peer::textKeys().begin(), Peer::textKeys().end());
  return keys;
}

// Sets the field of key from value as Peer::fromJson does (the latest key of a name wins, as in a document);
// false when fromJson would refuse the value or the tags are not all texts.
bool readKey(Peer& peer, std::string_view key, dom::element value) {
  for (const auto& [name, field] : textKeys()) {
    if (key != name) continue;
    if (value.type() == Type::NULL_VALUE) {
      (peer.*field).clear();
      return true;
    }
    if (value.type() != Type::STRING || value.get_string().value_unsafe().size() > tovs::kMostRecordTextBytes) return false;
    peer.*field = text(value.get_string().value_unsafe());
    return true;
  }
  if (key == "tags") {
    if (!peer.tags.is_array()) peer.tags = nlohmann::ordered_json::array();
    peer.tags.clear();
    if (value.type() == Type::NULL_VALUE) return true;
    if (value.type() != Type::ARRAY) return false;
    const dom::array tags = value.get_array().value_unsafe();  // a named copy: the result holding it is a temporary
    auto& list = peer.tags.get_ref<nlohmann::ordered_json::array_t&>();
    list.reserve(tags.size());
    for (dom::element tag : tags) {
      if (tag.type() != Type::STRING || tag.get_string().value_unsafe().size() > tovs::kMostRecordTextBytes) return false;
      list.emplace_back(std::string(tag.get_string().value_unsafe()));
    }
  } else if (key == "forceAlwaysRelay") {
    peer.forceAlwaysRelay = value.type() == Type::STRING && value.get_string().value_unsafe() == "true";
  } else if (key == "note") {
    if (value.type() == Type::STRING && value.get_string().value_unsafe().size() > tovs::kMostRecordTextBytes) return false;
    peer.note = value.type() == Type::STRING ? text(value.get_string().value_unsafe()) : QString();
  } else if (key == "same_server") {
    if (value.type() == Type::NULL_VALUE) {
      peer.sameServer.reset();
    } else if (value.type() == Type::BOOL) {
      peer.sameServer = value.get_bool().value_unsafe();
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

PlainPeerPageReader::PlainPeerPageReader() : parser_(std::make_unique<dom::parser>()) {}

PlainPeerPageReader::~PlainPeerPageReader() = default;

std::optional<PlainPeerPage> PlainPeerPageReader::read(const std::string& body) {
  // The parser takes a high surrogate before any other escape as a pair; the document reader refuses it.
  if (body.find("\\ud") != std::string::npos || body.find("\\uD") != std::string::npos) return std::nullopt;
  // A stretch between quotes longer than a field may be leaves the page to the document reader, which refuses
  // the field without the parser's copies of it.
  for (size_t at = 0, next; at < body.size(); at = next + 1) {
    next = std::min(body.find('"', at), body.size());
    if (next - at > tovs::kMostRecordTextBytes) return std::nullopt;
  }
  dom::element root;
  dom::object top;
  if (parser_->parse(body).get(root) != simdjson::SUCCESS || root.get(top) != simdjson::SUCCESS) return std::nullopt;
  std::optional<dom::element> total;
  std::optional<dom::element> data;
  for (dom::key_value_pair member : top) {
    if (member.key == "error") return std::nullopt;
    if (member.key == "total") total = member.value;
    if (member.key == "data") data = member.value;
  }
  if (!total || total->type() != Type::INT64 || total->get_int64().value_unsafe() <= 0) return std::nullopt;
  if (!data || data->type() != Type::ARRAY) return std::nullopt;
  PlainPeerPage page;
  page.total = total->get_int64().value_unsafe();
  const dom::array rows = data->get_array().value_unsafe();
  page.peers.reserve(rows.size());
  for (dom::element element : rows) {
    if (element.type() != Type::OBJECT) return std::nullopt;
    Peer peer;
    const dom::object fields = element.get_object().value_unsafe();
    for (dom::key_value_pair member : fields) {
      if (!readKey(peer, member.key, member.value)) return std::nullopt;
    }
    page.peers.push_back(std::move(peer));
  }
  return page;
}

}  // namespace models
