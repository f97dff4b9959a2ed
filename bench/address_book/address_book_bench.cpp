// The pull of a 10,000-peer personal book (100 pages) from the local account server, which answers the pages
// and the tags from bodies it built before the timing, on the UI client and on the core route. Two lines have
// targets: the pull over the same 101 requests sent in turn through the same client with nothing read (the
// round trips no reading can go below), and the pull's CPU time on the UI thread over parsing the 100 bodies
// in memory. The core route's figure has no target (its 100 ms poll sets the pace).
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/http_service.h"
#include "models/ab_model.h"
#include "models/ab_profile.h"
#include "models/user_model.h"
#include "address_book_server.h"
#include "qt_bench.h"

namespace {

using OJson = nlohmann::ordered_json;
constexpr int kPeers = 10000;

OJson peerRecord(int i) {
  return OJson{{"id", std::to_string(100000000 + i)}, {"hash", ""}, {"username", "user" + std::to_string(i)},
               {"hostname", "host-" + std::to_string(i)}, {"platform", i % 2 ? "Linux" : "Windows"},
               {"alias", ""}, {"tags", OJson::array({"bulk"})}};
}

// The answer bodies of the book's pages, "current" 1 to 100, as the server gives them.
const std::vector<std::string>& pageBodies() {
  static const std::vector<std::string> bodies = [] {
    std::vector<std::string> made;
    for (int page = 0; page < kPeers / 100; ++page) {
      OJson data = OJson::array();
      for (int i = page * 100; i < (page + 1) * 100; ++i) data.push_back(peerRecord(i));
      made.push_back(OJson{{"total", kPeers}, {"data", data}}.dump());
    }
    return made;
  }();
  return bodies;
}

// The page a target "…?current=<n>&…" asks for; an empty list past the last.
account_test::HttpReply prebuiltPage(const account_test::HttpRequest& request) {
  const std::string& target = request.target;
  const size_t at = target.find("current=");
  const int page = at == std::string::npos ? 1 : std::atoi(target.c_str() + at + 8);
  account_test::HttpReply reply;
  reply.body = page >= 1 && page <= static_cast<int>(pageBodies().size()) ? pageBodies()[page - 1]
                                                                           : R"({"total":10000,"data":[]})";
  return reply;
}

struct Served {
  account_test::AccountServer account;
  account_test::AddressBookServer books{account};
  Served() {
    account_test::SeedUser ada;
    ada.name = "ada";
    account.addUser(ada);
    account_test::SeedBook book;
    book.guid = "bench";
    book.name = "My address book";
    book.owner = "ada";
    book.personal = true;
    for (int i = 0; i < kPeers; ++i) book.peers.push_back(peerRecord(i));
    books.addBook(book);
    // The book's routes answer from bodies built now, not while timed.
    account.http().route("POST", "/api/ab/peers", &prebuiltPage);
    const std::string tags = OJson::array({OJson{{"name", "bulk"}, {"color", 0xFF489DFA}}}).dump();
    account.http().route("POST", "/api/ab/tags/bench", [tags](const account_test::HttpRequest&) {
      account_test::HttpReply reply;
      reply.body = tags;
      return reply;
    });
  }
};

Served& served() {
  static Served* instance = new Served;
  return *instance;
}

void wait(QCoro::Task<> task) {
  bool done = false;
  engine::spawn([](QCoro::Task<> t, bool* d) -> QCoro::Task<> {
    co_await std::move(t);
    *d = true;
  }(std::move(task), &done));
  // Sleeps between events, as a window's event loop does (a busy loop would take a core from the threads of
  // the client, the server and the core).
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// Signed in as ada, the book list pulled once, requests on the route.
models::AbModel& signedIn(bool onCore) {
  engine::Engine& window = benchWindow("main");
  auto& core = models::platformFFI(window).ffiBind();
  wait(core.mainSetOption("api-server", served().account.url()));
  wait(core.mainSetLocalOption("access_token", served().account.issueToken("ada")));
  wait(core.mainSetLocalOption("enable-ui-http-on-core", onCore ? "" : "N"));
  models::globalFFI(window).userModel->userName.set("ada");
  models::AbModel& model = *models::globalFFI(window).abModel;
  if (!model.profileListPulled) wait(model.pullAb(models::ForcePullAb::listAndCurrent));
  // The current book's first pull runs on after the list's.
  while (model.currentAbName.get().empty() || model.current().pullRunning) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  return model;
}

void pullBook(benchmark::State& state, bool onCore) {
  models::AbModel& model = signedIn(onCore);
  for (auto _ : state) wait(model.pullAb(models::ForcePullAb::current));
  state.counters["peers"] = static_cast<double>(model.current().abPeers->size());
}

void BM_PullOnUiClient(benchmark::State& state) { pullBook(state, false); }
BENCHMARK(BM_PullOnUiClient)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PullOnCoreRoute(benchmark::State& state) { pullBook(state, true); }
BENCHMARK(BM_PullOnCoreRoute)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The pull's requests alone, in turn on the UI client as the pull sends them (the 100 peer pages, then the
// tags), their answers received and nothing read: what no reading of the pages can go below.
void BM_RequestsOnUiClient(benchmark::State& state) {
  signedIn(false);
  engine::Engine& window = benchWindow("main");
  const std::string token = models::platformFFI(window).ffiBind().mainGetLocalOption("access_token");
  for (auto _ : state) {
    wait([](engine::Engine& w, std::string bearer) -> QCoro::Task<> {
      const http_service::Headers headers{{"Authorization", "Bearer " + bearer}, {"Content-Type", "application/json"}};
      const std::string api = served().account.url() + "/api/ab/";
      for (int page = 1; page <= kPeers / 100; ++page) {
        const QUrl url(QString::fromStdString(api + "peers?current=" + std::to_string(page) + "&pageSize=100&ab=bench"));
        benchmark::DoNotOptimize(co_await http_service::post(w, url, headers));
      }
      benchmark::DoNotOptimize(co_await http_service::post(w, QUrl(QString::fromStdString(api + "tags/bench")), headers));
    }(window, token));
  }
}
BENCHMARK(BM_RequestsOnUiClient)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ParseBodies(benchmark::State& state) {
  const std::vector<std::string>& bodies = pageBodies();
  for (auto _ : state) {
    for (const std::string& body : bodies) benchmark::DoNotOptimize(nlohmann::json::parse(body));
  }
}
BENCHMARK(BM_ParseBodies)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Runs timed in real time carry "/real_time" in their names.
  return runQtBenchmarks(argc, argv,
                         {{"ab pull on the UI client / the same 101 requests with nothing read (target within 1.5)",
                           "BM_PullOnUiClient/real_time", "BM_RequestsOnUiClient/real_time"},
                          {"ab pull's UI-thread CPU time / parsing the bodies (target within 2)", "BM_PullOnUiClient/real_time",
                           "BM_ParseBodies/real_time", true},
                          {"ab pull on the UI client / parsing the bodies (no target)", "BM_PullOnUiClient/real_time",
                           "BM_ParseBodies/real_time"},
                          {"ab pull on the core route / parsing the bodies (no target)",
                           "BM_PullOnCoreRoute/iterations:3/real_time", "BM_ParseBodies/real_time"}});
}
