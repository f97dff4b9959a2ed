// The peers view on 10,000 favourites with a search text and the sort "Remote Host": matchPeers, and a
// keystroke until the new result is shown with its visible cards built, each beside a plain loop doing the
// same lower-case substring tests and stable sort on the same records. Prints the ratios.
#include <algorithm>
#include <random>

#include "common/widgets/peers_view.h"
#include "models/peer_model.h"
#include "models/peer_tab_model.h"
#include "qt_bench.h"

namespace {

constexpr int kPeers = 10000;
const QString kSearch = "ab";

std::vector<models::Peer> records() {
  std::mt19937 random(7);
  auto word = [&](int length) {
    QString text;
    for (int i = 0; i < length; ++i) text += QChar('a' + static_cast<int>(random() % 26));
    return text;
  };
  std::vector<models::Peer> peers(kPeers);
  for (int i = 0; i < kPeers; ++i) {
    peers[i].id = QString::number(100000000 + random() % 900000000);
    peers[i].hostname = word(8).toUpper();
    peers[i].username = word(6);
    peers[i].alias = i % 3 == 0 ? word(10) : QString();
  }
  return peers;
}

const std::vector<models::Peer>& shared() {
  static const std::vector<models::Peer> peers = records();
  return peers;
}

// What a plain loop does for the same result.
std::vector<const models::Peer*> plainMatch(std::vector<models::Peer>& peers, const QString& search) {
  std::stable_sort(peers.begin(), peers.end(),
                   [](const models::Peer& a, const models::Peer& b) { return a.hostname.toLower() < b.hostname.toLower(); });
  std::vector<const models::Peer*> result;
  for (const models::Peer& peer : peers) {
    if (peer.id.toLower().contains(search) || peer.hostname.toLower().contains(search) ||
        peer.username.toLower().contains(search) || peer.alias.toLower().contains(search)) {
      result.push_back(&peer);
    }
  }
  return result;
}

void BM_PlainLoop(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<models::Peer> peers = shared();
    benchmark::DoNotOptimize(plainMatch(peers, kSearch));
  }
}
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMillisecond);

void BM_MatchPeers(benchmark::State& state) {
  engine::Engine& w = benchWindow("main");
  for (auto _ : state) {
    std::vector<models::Peer> peers = shared();
    benchmark::DoNotOptimize(peers_view::matchPeers(w, peers, false, models::PeerTabIndex::fav, kSearch, "Remote Host"));
  }
}
BENCHMARK(BM_MatchPeers)->Unit(benchmark::kMillisecond);

// One keystroke in the search field until the view shows its new result, the cards in view built.
void BM_KeystrokeToShownCards(benchmark::State& state) {
  engine::Engine& w = benchWindow("main");
  models::Peers& favorites = *models::globalFFI(w).favoritePeersModel;
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const models::Peer& peer : shared()) list.push_back(peer.toJson());
  favorites._updatePeers({{"peers", list.dump()}});
  peers_view::peerSort(w).set("Remote Host");
  BasePeersView view(w, favorites, models::PeerTabIndex::fav);
  view.resize(900, 600);
  view.show();
  QCoreApplication::processEvents();
  // Two texts whose results differ in size, so that the new result is seen when it is shown.
  const QString texts[] = {kSearch, "xyz"};
  size_t expected[2];
  for (int i = 0; i < 2; ++i) {
    std::vector<models::Peer> copy = shared();
    expected[i] = std::min<size_t>(plainMatch(copy, texts[i]).size(), peers_view::kMaxShownPeers);
  }
  if (expected[0] == expected[1]) state.SkipWithError("the two texts give results of one size");
  int turn = 0;
  for (auto _ : state) {
    const int which = turn++ % 2;
    peers_view::peerSearchText(w).set(texts[which]);
    // The match runs on the next turn of the loop; the grid builds the visible cards at once.
    while (static_cast<size_t>(view.grid()->count()) != expected[which]) QCoreApplication::processEvents();
    benchmark::DoNotOptimize(view.grid()->builtCount());
  }
  state.counters["shown"] = view.grid()->count();
  state.counters["built"] = view.grid()->builtCount();
}
BENCHMARK(BM_KeystrokeToShownCards)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return runQtBenchmarks(argc, argv,
                         {{"matchPeers / plain loop (target within 2)", "BM_MatchPeers", "BM_PlainLoop"},
                          {"keystroke to shown cards / plain loop (target within 5)", "BM_KeystrokeToShownCards",
                           "BM_PlainLoop"}});
}
