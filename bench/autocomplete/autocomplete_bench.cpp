// The connect box's suggestions for a typed text over 10,000 loaded peers, beside a bare loop doing the same
// lower-case substring tests on the same four fields. Prints the ratio.
#include <benchmark/benchmark.h>

#include "ratio_reporter.h"

#include <random>

#include "common/widgets/autocomplete.h"
#include "models/peer_model.h"

namespace {

constexpr int kPeers = 10000;
// A grouped numeric ID as typed, and a name fragment.
const std::vector<std::string> kTyped = {"12 3", "Ab"};

// The fixed seed gives the same peers on every run, so results of different runs stay comparable.
std::vector<models::Peer> records() {
  std::mt19937 random(11);
  auto word = [&](int length) {
    QString text;
    for (int i = 0; i < length; ++i) text += QChar('a' + static_cast<int>(random() % 26));
    return text;
  };
  std::vector<models::Peer> peers(kPeers);
  for (int i = 0; i < kPeers; ++i) {
    // Always nine digits: the remainder is at most 899999999, so IDs run from 100000000 to
    // 999999999.
    peers[i].id = QString::number(100000000 + random() % 900000000);
    // Upper case, so that the query "ab" can match a host name only after the name has been
    // lower-cased.
    peers[i].hostname = word(8).toUpper();
    peers[i].username = word(6);
    // Every third peer has an alias, 3,334 of the 10,000; the others have an empty one to test.
    peers[i].alias = i % 3 == 0 ? word(10) : QString();
  }
  return peers;
}

// Built on the first call. Both benchmarks call it before their timed loop, so making the records
// is not measured.
const std::vector<models::Peer>& loaded() {
  static const std::vector<models::Peer> peers = records();
  return peers;
}

void BM_AutocompleteCandidates(benchmark::State& state) {
  const auto& peers = loaded();
  size_t found = 0;
  for (auto _ : state) {
    for (const std::string& typed : kTyped) {
      // The typed text is turned into a query inside the loop, so that step counts towards the
      // measured time.
      auto candidates = common::autocompleteMatches(peers, common::autocompleteQuery(typed));
      found += candidates.size();
      benchmark::DoNotOptimize(candidates);
    }
  }
  // The sum over all iterations is divided by their number, giving the matches of one pass over
  // both queries. The bare scan reports the same counter, so unequal values show that the two do
  // not find the same peers.
  state.counters["candidates"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_AutocompleteCandidates)->Unit(benchmark::kMillisecond);

void BM_BareScan(benchmark::State& state) {
  const auto& peers = loaded();
  // The texts of kTyped without the space and in lower case; change both lists together.
  const std::vector<QString> queries = {"123", "ab"};
  size_t found = 0;
  for (auto _ : state) {
    for (const QString& query : queries) {
      std::vector<models::Peer> candidates;
      for (const models::Peer& peer : peers) {
        // Stops at the first field that matches, so the later fields of that peer are not
        // lower-cased.
        if (peer.id.toLower().contains(query) || peer.username.toLower().contains(query) ||
            peer.hostname.toLower().contains(query) || peer.alias.toLower().contains(query)) {
          // Copies the peer, so the baseline also pays for building a result list.
          candidates.push_back(peer);
        }
      }
      found += candidates.size();
      benchmark::DoNotOptimize(candidates);
    }
  }
  state.counters["candidates"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_BareScan)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratio("autocomplete candidates / bare scan (target within 2)", "BM_AutocompleteCandidates",
                       "BM_BareScan");
  benchmark::Shutdown();
  return 0;
}
