#include "common/widgets/autocomplete.h"

#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>

#include "common/formatter/id_formatter.h"
#include "models/platform_model.h"

namespace common {
namespace {

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

bool lowerContains(const std::string& field, const std::string& query) {
  if (query.size() > field.size()) return false;
  auto it = std::search(field.begin(), field.end(), query.begin(), query.end(),
                        [](unsigned char a, unsigned char b) { return std::tolower(a) == b; });
  return it != field.end();
}

// An optional sign and decimal digits.
bool isInteger(const std::string& text) {
  size_t i = text.size() > 0 && (text[0] == '+' || text[0] == '-') ? 1 : 0;
  if (i == text.size()) return false;
  return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(i), text.end(),
                     [](unsigned char c) { return std::isdigit(c); });
}

std::string field(const nlohmann::json& peer, const char* key) {
  auto it = peer.find(key);
  return it != peer.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

QCoro::Task<> AllPeersLoader::getAllPeers() {
  auto alive = alive_;
  loading = true;
  std::string text = co_await models::platformFFI(window_).ffiBind().mainGetNewStoredPeers();
  if (!*alive) co_return;
  peers.clear();
  nlohmann::json list = nlohmann::json::parse(text, nullptr, false);
  if (list.is_array()) {
    for (const auto& p : list) {
      if (!p.is_object()) continue;
      peers.push_back({field(p, "id"), field(p, "username"), field(p, "hostname"), field(p, "platform"), field(p, "alias")});
    }
  }
  loading = false;
  loaded = true;
  if (onChanged_) onChanged_();
}

void AllPeersLoader::clear() {
  onChanged_ = nullptr;
  peers.clear();
  loaded = false;
}

std::string autocompleteQuery(const std::string& text) {
  std::string trimmed = id_formatter::trimID(text);
  return lower(isInteger(trimmed) ? trimmed : text);
}

std::vector<models::Peer> autocompleteMatches(const std::vector<models::Peer>& peers, const std::string& query) {
  std::vector<models::Peer> out;
  for (const auto& p : peers) {
    if (lowerContains(p.id, query) || lowerContains(p.username, query) || lowerContains(p.hostname, query) ||
        lowerContains(p.alias, query)) {
      out.push_back(p);
    }
  }
  return out;
}

int autocompleteListHeight(size_t n) {
  int height = n == 1 ? 52 : n == 3 ? 146 : n == 4 ? 193 : static_cast<int>(std::min<size_t>(n, 1000)) * 50;
  return std::clamp(height, 0, 200);
}

AutocompletePeerTile::AutocompletePeerTile(models::Peer peer, std::function<void(const models::Peer&)> onSelect,
                                           QWidget* parent)
    : QPushButton(parent), peer_(std::move(peer)) {
  setFlat(true);
  std::string name = peer_.alias.empty() ? peer_.hostname : peer_.alias;
  setText(QString::fromStdString(id_formatter::formatID(peer_.id) + (name.empty() ? "" : "  " + name)));
  setStyleSheet("text-align: left; padding: 4px 8px;");
  QObject::connect(this, &QPushButton::clicked, this, [this, onSelect] {
    if (onSelect) onSelect(peer_);
  });
}

}  // namespace common
