#include "common/widgets/autocomplete.h"

#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>

#include "common/formatter/id_formatter.h"
#include "engine/lifetime_guard.h"
#include "models/platform_model.h"

namespace common {
namespace {

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// An optional sign and decimal digits.
bool isInteger(const std::string& text) {
  size_t i = text.size() > 0 && (text[0] == '+' || text[0] == '-') ? 1 : 0;
  if (i == text.size()) return false;
  return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(i), text.end(),
                     [](unsigned char c) { return std::isdigit(c); });
}

}  // namespace

QCoro::Task<> AllPeersLoader::getAllPeers() {
  auto alive = engine::guard(this, window_);
  loading = true;
  std::string text = co_await alive(models::platformFFI(window_).ffiBind().mainLoadRecentPeersForAb("[]"));
  peers.clear();
  nlohmann::ordered_json list = nlohmann::ordered_json::parse(text, nullptr, false);
  if (list.is_array()) {
    for (const auto& p : list) {
      try {
        peers.push_back(models::Peer::fromJson(p));
      } catch (const std::exception&) {
        // A peer that cannot be read is left out of the suggestions.
      }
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
  const QString q = QString::fromStdString(query);
  auto has = [&q](const QString& field) { return field.contains(q, Qt::CaseInsensitive); };
  std::vector<models::Peer> out;
  for (const auto& p : peers) {
    if (has(p.id) || has(p.username) || has(p.hostname) || has(p.alias)) out.push_back(p);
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
  QString name = peer_.alias.isEmpty() ? peer_.hostname : peer_.alias;
  setText(id_formatter::formatID(peer_.id) + (name.isEmpty() ? QString() : "  " + name));
  setStyleSheet("text-align: left; padding: 4px 8px;");
  QObject::connect(this, &QPushButton::clicked, this, [this, onSelect] {
    if (onSelect) onSelect(peer_);
  });
}

}  // namespace common
