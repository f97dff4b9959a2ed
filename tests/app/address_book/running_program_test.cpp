// The main window as the program runs it, signed in to a local account server seeded from the seed the run
// script uses: the address-book and accessible-devices tabs show what the server holds; after a restart with
// the server gone, the tabs show the network error while the models hold what the caches kept, and those
// cards once the error is cleared.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <fstream>

#include "common/common.h"
#include "models/global_ffi.h"
#include "common/widgets/lazy_peer_grid.h"
#include "common/widgets/peer_card.h"
#include "common/widgets/peer_tab_switch_bar.h"
#include "libkestrio/ab_caches.h"
#include "libkestrio/option_store.h"
#include "models/ab_model.h"
#include "models/group_model.h"
#include "models/model.h"
#include "models/peer_model.h"
#include "models/peer_tab_model.h"
#include "models/user_model.h"
#include "account_server.h"
#include "address_book_server.h"
#include "windows_fixture.h"

namespace {

using namespace windows_test;
using Json = nlohmann::json;

// The path joins the source-dir macro and the literal at compile time, so the seed is found
// whatever the working directory. A file that cannot be read leaves an empty stream, on which
// Json::parse throws and the test fails in SetUp.
Json runSeed() {
  std::ifstream file(NORVANE_SOURCE_DIR "/scripts/account-seed.json");
  return Json::parse(file);
}

class RunningProgramTest : public WindowsTest {
 protected:
  void SetUp() override {
    // The options are written last, once the server has its address and its books, and before
    // start() builds any window, so that the program finds them when it begins.
    WindowsTest::SetUp();
    seed_ = runSeed();
    server_ = std::make_unique<account_test::AccountServer>();
    server_->seed(seed_);
    books_ = std::make_unique<account_test::AddressBookServer>(*server_);
    books_->seed(seed_);
    // Json is nlohmann::json here, which keeps object keys sorted, so the first entry is the
    // smallest token string, not the first one written in the seed. The seed must hold at least
    // one token, since begin() is dereferenced unchecked.
    const auto [token, user] = *seed_["tokens"].items().begin();
    token_ = token;
    // What a login leaves behind, and the book the pane's selector stored.
    kestrio::standin::seedAccountOptions(
        {{"options", {{"api-server", server_->url()}}},
         {"localOptions", {{"access_token", token_}, {"user_info", Json{{"name", user}}.dump()}}}});
    kestrio::standin::writeOption(kestrio::standin::OptionStore::LocalUi, "current-ab-name", "My address book");
  }
  // Takes things down against the order in which they were built: the windows, which may still
  // send requests, then the serving of requests, then the book server whose routes those requests
  // reach, and last the account server that the book server was built on.
  void TearDown() override {
    windows_.reset();
    server_->http().stop();
    books_.reset();
    server_.reset();
    WindowsTest::TearDown();
  }

  // A failed ASSERT leaves only this helper, not the test that called it; the test's next steps
  // still run.
  void start() {
    windows_ = std::make_unique<Windows>(QStringList{});
    ASSERT_TRUE(windows_->waitForStart());
  }
  // Ends the program and starts it again on the same files.
  void restart() {
    // The old windows must be gone before control::restart(). Leaving that to the assignment in
    // start() would be too late, because make_unique builds the new windows before the old ones
    // are released.
    windows_.reset();
    control::restart();
    start();
  }

  // Taps the tab in the peer panel as the user does.
  void tapTab(models::PeerTabIndex tab) {
    // Looked up afresh on each try, since the bar may be built, or become visible, only after the
    // first tries.
    PeerTabSwitchBar* bar = nullptr;
    ASSERT_TRUE(Windows::waitFor([&] {
      bar = windows_->mainWindow().findChild<PeerTabSwitchBar*>("switchBar");
      return bar && bar->isVisible();
    })) << "the peer panel shows its tabs";
    const auto& tabs = bar->tabs();
    // tabRect wants a position in the bar, not the tab's own value. Were tabs() to hold {0, 3, 4},
    // tab 3 would stand at position 1 and tabRect(1) would be clicked.
    const auto at = std::find(tabs.begin(), tabs.end(), static_cast<int>(tab));
    ASSERT_NE(at, tabs.end());
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(static_cast<int>(at - tabs.begin())).center());
  }

  // Wheels the shown grid of cards down to its end: the grid builds a card only once it comes near the view.
  void scrollThroughCards() {
    for (auto* widget : windows_->mainWindow().findChildren<QWidget*>()) {
      auto* grid = dynamic_cast<LazyPeerGrid*>(widget);
      if (!grid || !grid->isVisible()) continue;
      QWidget* view = grid->viewport();
      const QPoint at = view->rect().center();
      // The maximum is read again on every turn, so an end that moves while cards are being built
      // is still followed. The limit of 100 turns ends the loop should the bar stop short of its
      // end.
      for (int turn = 0; turn < 100 && grid->verticalScrollBar()->value() < grid->verticalScrollBar()->maximum(); ++turn) {
        // An angle delta of -120 is one notch of an ordinary mouse wheel, turned towards the user.
        QWheelEvent wheel(at, view->mapToGlobal(at), {}, {0, -120}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &wheel);
      }
    }
  }
  // The titles of the tab's cards, every one scrolled into view once, sorted.
  std::vector<std::string> cardTitles(models::PeerTabIndex tab) {
    scrollThroughCards();
    std::vector<std::string> titles;
    for (auto* widget : windows_->mainWindow().findChildren<QWidget*>()) {
      auto* card = dynamic_cast<PeerCard*>(widget);
      // Hidden cards and cards of other tabs can sit under the same window; both are left out.
      if (card && card->isVisible() && card->tab() == tab) titles.push_back(peer_card::title(card->peer()).toStdString());
    }
    std::sort(titles.begin(), titles.end());
    return titles;
  }
  void expectCards(models::PeerTabIndex tab, std::vector<std::string> titles) {
    tapTab(tab);
    // cardTitles answers in sorted order, so the expected titles must be sorted too. The
    // comparison then ignores the order of the cards but still fails on a missing, extra or
    // doubled one.
    std::sort(titles.begin(), titles.end());
    // Each try scrolls and collects again, so cards that arrive after the tap are counted. The
    // failure text collects once more and may show a later state than the last try.
    EXPECT_TRUE(Windows::waitFor([&] { return cardTitles(tab) == titles; }))
        << "tab " << static_cast<int>(tab) << " shows " << testing::PrintToString(cardTitles(tab));
  }
  void expectBookAndDevices() {
    // Two of the book's peers show a name. The third shows its id in groups of three digits:
    // 246813579 becomes "246 813 579". The device tab expects grouped ids for all four of its
    // cards.
    expectCards(models::PeerTabIndex::ab, {"Studio", "Home NAS", "246 813 579"});
    expectCards(models::PeerTabIndex::group, {"123 456 789", "987 654 321", "555 000 111", "246 813 579"});
  }
  // The tab shows the shared network-error view, its Retry button and the error, and no cards.
  void expectNetworkError(models::PeerTabIndex tab, const std::string& error) {
    tapTab(tab);
    const QString tip = QString::fromStdString(common::translate(windows_->main(), "network_error_tip"));
    const auto shows = [&](const QString& text) {
      const auto labels = windows_->mainWindow().findChildren<QLabel*>();
      return std::any_of(labels.begin(), labels.end(), [&](QLabel* label) { return label->isVisible() && label->text() == text; });
    };
    // Both texts must be visible in the same try. The button and the absence of cards are then
    // checked once, without a wait, as the error view is already up.
    EXPECT_TRUE(Windows::waitFor([&] { return shows(tip) && shows(QString::fromStdString(error)); }))
        << "tab " << static_cast<int>(tab) << " shows the network error";
    const QString retry = QString::fromStdString(common::translate(windows_->main(), "Retry"));
    const auto buttons = windows_->mainWindow().findChildren<QAbstractButton*>();
    EXPECT_TRUE(std::any_of(buttons.begin(), buttons.end(), [&](QAbstractButton* button) {
      return button->isVisible() && button->text() == retry;
    })) << "tab " << static_cast<int>(tab) << " offers Retry";
    EXPECT_EQ(cardTitles(tab), std::vector<std::string>{}) << "tab " << static_cast<int>(tab);
  }
  // What the caches restored into the models, the ids sorted.
  void expectCachedModels() {
    // Reads the models directly, because the error view hides the cards while the network error
    // stands. The ids are the raw ones, without the blanks a card's title puts in.
    models::FFI& ffi = models::globalFFI(windows_->main());
    std::vector<std::string> bookIds, deviceIds;
    for (const models::Peer& peer : *ffi.abModel->currentAbPeers()) bookIds.push_back(peer.id.toStdString());
    for (const models::Peer& peer : *ffi.groupModel->peers) deviceIds.push_back(peer.id.toStdString());
    std::sort(bookIds.begin(), bookIds.end());
    std::sort(deviceIds.begin(), deviceIds.end());
    EXPECT_EQ(ffi.abModel->current().name(), "My address book");
    EXPECT_EQ(bookIds, (std::vector<std::string>{"123456789", "246813579", "700800900"}));
    EXPECT_EQ(deviceIds, (std::vector<std::string>{"123456789", "246813579", "555000111", "987654321"}));
  }

  Json seed_;
  std::string token_;
  std::unique_ptr<account_test::AccountServer> server_;
  std::unique_ptr<account_test::AddressBookServer> books_;
  std::unique_ptr<Windows> windows_;
};

TEST_F(RunningProgramTest, TheTabsShowTheServersBooksAndDevicesThenTheCachedOnesWithTheServerDown) {
  start();
  expectBookAndDevices();
  bool bookAsked = false;
  for (const account_test::HttpRequest& request : server_->http().log()) {
    // Each request to this path overwrites the answer, so with several of them the last one
    // decides; with none it stays false and the check below fails.
    if (request.path() == "/api/ab/personal") bookAsked = request.header("Authorization") == "Bearer " + token_;
  }
  EXPECT_TRUE(bookAsked) << "the personal book was asked for with the seeded token";

  // Stopped before the restart, so that the new run meets a dead server from its first request on
  // and can fill its models from the caches alone.
  server_->http().stop();
  restart();
  // Looked up again from the new main window; a reference taken before the restart would belong to
  // windows that are gone.
  models::UserModel& user = *models::globalFFI(windows_->main()).userModel;
  // An ASSERT, because the text read next is what both tabs are expected to show, and an empty one
  // would make those checks meaningless.
  ASSERT_TRUE(Windows::waitFor([&] { return !user.networkError.get().empty(); })) << "the server is down";
  const std::string error = user.networkError.get();
  expectNetworkError(models::PeerTabIndex::ab, error);
  expectNetworkError(models::PeerTabIndex::group, error);
  expectCachedModels();

  user.networkError.set("");
  // The server is still stopped, so these cards can come only from what the models already hold.
  expectBookAndDevices();
}

TEST_F(RunningProgramTest, TheCoresHashSyncEventUpdatesThePersonalBookOnTheServer) {
  start();
  expectCards(models::PeerTabIndex::ab, {"Studio", "Home NAS", "246 813 579"});
  // The cards above prove that the book is loaded. Clearing the log now drops the requests of the
  // start, so that a PUT found later stems from the events.
  server_->http().clearLog();
  // The first event has no hash and the second names a peer the book lacks; neither may send
  // anything. They come before the valid one, so they have had their turn by the time its update
  // arrives.
  const std::vector<Json> events = {
      {{"name", "sync_peer_hash_password_to_personal_ab"}, {"id", "700800900"}},
      {{"name", "sync_peer_hash_password_to_personal_ab"}, {"id", "999999999"}, {"hash", "not-in-the-book"}},
      {{"name", "sync_peer_hash_password_to_personal_ab"}, {"id", "700800900"}, {"hash", "fresh-hash"}},
  };
  for (const Json& event : events) EXPECT_EQ(control::pushGlobalEvent("main", event.dump()), 1u) << event.dump();
  std::vector<account_test::HttpRequest> updates;
  const auto updatesSent = [&] {
    // The wait may call this many times; without clearing, the same logged request would be added
    // again and the count of one below would fail.
    updates.clear();
    for (const account_test::HttpRequest& request : server_->http().log()) {
      if (request.method == "PUT") updates.push_back(request);
    }
    return !updates.empty();
  };
  ASSERT_TRUE(Windows::waitFor(updatesSent)) << "the personal book's update reached the server";
  ASSERT_EQ(updates.size(), 1u) << "only the event with an id and a hash of the book's peer is sent";
  EXPECT_EQ(updates[0].path(), "/api/ab/peer/update/personal-ada");
  // Compared as text, so the order of the keys and the absence of further fields are checked as
  // well.
  EXPECT_EQ(updates[0].body, R"({"id":"700800900","hash":"fresh-hash"})");
  EXPECT_EQ(updates[0].header("Authorization"), "Bearer " + token_);
  // The request is logged before it is handled: the book changes a moment later.
  const auto storedHash = [&] {
    const account_test::SeedBook book = books_->book("personal-ada");
    for (const auto& peer : book.peers) {
      if (peer["id"] == "700800900") return peer.value("hash", std::string());
    }
    return std::string();
  };
  EXPECT_TRUE(Windows::waitFor([&] { return storedHash() == "fresh-hash"; })) << storedHash();
}

}  // namespace
