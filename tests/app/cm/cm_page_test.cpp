// The connection-manager window over the real "_cm" socket: a login request answered and supervised, the
// permission board, the approval rules and the click guard against the remote peer's pointer.
#include <QDateTime>
#include <QToolButton>

#include "cm_fixture.h"
#include "common/formatting.h"
#include "desktop/pages/cm_header.h"
#include "desktop/pages/server_page.h"
#include "libkestrio/option_store.h"
#include "qt_test_support.h"

namespace cm_test {
namespace {

namespace standin = kestrio::standin;

// The shown toggle of that permission (a card replaced by a reload may linger hidden until it is deleted).
QToolButton* toggle(QWidget& page, const std::string& name) {
  for (QToolButton* b : page.findChildren<QToolButton*>(QString::fromStdString("permission-" + name))) {
    if (b->isVisibleTo(&page)) return b;
  }
  return nullptr;
}

// Follows one client from request to disconnection. The clicks are checked at both ends: the
// message must reach the host's connection, and the page or model must show the result.
TEST_F(CmPageTest, LoginRequestIsAcceptedSupervisedAndDisconnected) {
  data::Login login = loginOf(5, "Ann");
  auto host = connect(login);
  ASSERT_TRUE(host);
  ASSERT_EQ(serverModel().tabController->length(), 1);
  EXPECT_EQ(serverModel().tabController->state.get().tabs[0].label, "Ann");
  ASSERT_TRUE(settle([&] { return shows("Request access to your device..."); }));
  ASSERT_TRUE(button("Accept"));
  ASSERT_TRUE(button("Cancel"));
  EXPECT_FALSE(button("Disconnect"));

  button("Accept")->click();
  ASSERT_TRUE(received<data::Authorize>(*host)) << "no Authorize on the connection";
  ASSERT_TRUE(settle([&] { return button("Disconnect") && shows("Connected"); }));
  EXPECT_FALSE(button("Accept"));
  // Looks the header up afresh on each call, because a reload may replace the card and leave an
  // old header hidden.
  auto header = [&]() -> desktop::CmHeader* {
    for (QWidget* w : page_->findChildren<QWidget*>()) {
      auto* h = dynamic_cast<desktop::CmHeader*>(w);
      if (h && h->isVisibleTo(page_.get())) return h;
    }
    return nullptr;
  };
  ASSERT_TRUE(header());
  const int counted = header()->elapsedSeconds.get();
  // The count is read straight after the clock moves, with no loop turn between, so two seconds
  // must add exactly two: 3 becomes 5.
  clock_->advance(std::chrono::milliseconds(2000));
  EXPECT_EQ(header()->elapsedSeconds.get(), counted + 2) << "the elapsed time does not count";
  const std::string shown = common::formatDurationToTime(std::chrono::seconds(counted + 2));
  // pumpUntil leaves the manual clock alone. settle would move it 10 ms a turn and could carry the
  // count past the text looked for.
  EXPECT_TRUE(test_support::pumpUntil([&] { return shows(shown); })) << shown;

  QToolButton* keyboard = toggle(*page_, "keyboard");
  ASSERT_TRUE(keyboard);
  EXPECT_TRUE(keyboard->property("on").toBool());
  keyboard->click();
  auto switched = received<data::SwitchPermission>(*host);
  ASSERT_TRUE(switched);
  EXPECT_EQ(switched->name, "keyboard");
  EXPECT_FALSE(switched->enabled);
  // The toggle is searched for again instead of using the earlier pointer, since the card may have
  // been rebuilt.
  EXPECT_TRUE(settle([&] { return !toggle(*page_, "keyboard")->property("on").toBool(); }));
  EXPECT_FALSE(serverModel().clients[0]->keyboard);

  button("Disconnect")->click();
  EXPECT_TRUE(received<data::Close>(*host)) << "no Close on the connection";
  // The tab goes when the host ends the connection.
  host->close();
  EXPECT_TRUE(settle([&] { return serverModel().clients.empty(); }));
  EXPECT_TRUE(settle([&] { return shows("Waiting"); }));
}

TEST_F(CmPageTest, CancelRefusesTheLogin) {
  auto host = connect(loginOf(6, "Bob"));
  ASSERT_TRUE(host);
  ASSERT_TRUE(settle([&] { return button("Cancel") != nullptr; }));
  button("Cancel")->click();
  EXPECT_TRUE(received<data::Close>(*host));
  // take() does not wait, but messages arrive in the order they were sent: an Authorize sent
  // before the Close would be in the queue by now.
  EXPECT_FALSE(host->take<data::Authorize>());
}

TEST_F(CmPageTest, ApproveModePasswordOffersOnlyCancel) {
  standin::writeOption(standin::OptionStore::Global, "approve-mode", "password");
  // The option is written past the model, so the model has to read it again before the client
  // comes.
  ASSERT_TRUE(test_support::runTask(serverModel().updatePasswordModel(), settling()));
  auto host = connect(loginOf(7, "Cy"));
  ASSERT_TRUE(host);
  ASSERT_TRUE(settle([&] { return button("Cancel") != nullptr; }));
  EXPECT_FALSE(button("Accept"));
  // Needs a check of its own, because button() compares the end of the text and "Accept" does not
  // match this one.
  EXPECT_FALSE(button("Accept and Elevate"));
  standin::writeOption(standin::OptionStore::Global, "approve-mode", "");
}

TEST_F(CmPageTest, BoardsHoldTheTogglesOfTheClientsKind) {
  data::Login camera = loginOf(8, "Cam", true);
  // loginOf turns on all six permissions, so the short board below comes from the camera flag and
  // not from a permission that is off.
  camera.is_view_camera = true;
  auto host = connect(camera);
  ASSERT_TRUE(host);
  ASSERT_TRUE(settle([&] { return toggle(*page_, "audio") != nullptr; }));
  std::vector<std::string> names;
  for (QToolButton* b : page_->findChildren<QToolButton*>()) {
    // "permission-" has 11 characters, so "permission-audio" leaves "audio". The list is compared
    // in the order the buttons are found, which checks their order as well.
    if (b->objectName().startsWith("permission-") && b->isVisibleTo(page_.get())) names.push_back(b->objectName().mid(11).toStdString());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"audio", "recording"}));

  auto remote = connect(loginOf(9, "Dee", true));
  ASSERT_TRUE(remote);
  // Tabs count from 0: the second client takes index 1 and is selected as it arrives. Waiting for
  // this makes clients[1] below valid.
  ASSERT_TRUE(settle([&] { return serverModel().tabController->state.get().selected == 1; }));
  EXPECT_EQ(desktop::PrivilegeBoard::permissionsOf(window(), *serverModel().clients[1]).size(), 6u);
  // The same client is asked about before and after this scripted answer, so the step from six
  // permissions to seven comes from the answer alone.
  control::script("main_supported_privacy_mode_impls", standin::Answer{"[[\"a\",\"b\"]]"});
  EXPECT_EQ(desktop::PrivilegeBoard::permissionsOf(window(), *serverModel().clients[1]).size(), 7u);
}

TEST_F(CmPageTest, FixedPermissionsIgnoreTaps) {
  control::setBuiltinOption("enable-perm-change-in-accept-window", "N");
  auto host = connect(loginOf(10, "Eve", true));
  ASSERT_TRUE(host);
  ASSERT_TRUE(settle([&] { return toggle(*page_, "keyboard") != nullptr; }));
  toggle(*page_, "keyboard")->click();
  test_support::pumpFor(std::chrono::milliseconds(50));
  // A message that must not come cannot be waited for. The test gives it real time first, then
  // three seconds with the clock moving, so that a delayed send would show too.
  settleFor(std::chrono::seconds(3));
  EXPECT_FALSE(host->take<data::SwitchPermission>());
  EXPECT_TRUE(serverModel().clients[0]->keyboard);
}

// One row of the click guard's table: how long before the local click the remote peer last
// clicked, and whether Accept must then go through.
struct GuardCase {
  const char* name;
  int remoteClickBeforeMs;
  // Counted back from the local click (so at least that long before it), else from the host's answer (so at
  // most that long before the click): the two clocks are read a moment apart.
  bool beforeTheLocalClick;
  bool acts;
};
// Googletest finds this by argument-dependent lookup and prints the case's name in failures, so it
// must stay in the namespace of GuardCase.
void PrintTo(const GuardCase& c, std::ostream* out) { *out << c.name; }

class ClickGuard : public CmPageTest, public testing::WithParamInterface<GuardCase> {};

TEST_P(ClickGuard, ActsOnlyWellAfterTheRemotePeersClick) {
  auto host = connect(loginOf(11, "Fay"));
  ASSERT_TRUE(host);
  const int before = GetParam().remoteClickBeforeMs;
  ASSERT_TRUE(settle([&] { return button("Accept") != nullptr; }));
  // Read before the click, so the real click is at this time or later. With 1000000 here and 121
  // ms, the host answers 999879, at least 121 ms before the click. In the other branch the host
  // reads its clock after the click: at 1000003 and 120 ms it answers 999883, which is 117 ms
  // before, never more than 120. Each case can thus drift only away from the limit.
  const int64_t clicked = QDateTime::currentMSecsSinceEpoch();
  if (GetParam().beforeTheLocalClick) {
    host->answerClickTime([clicked, before](int64_t) { return clicked - before; });
  } else {
    host->answerClickTime([before](int64_t now) { return now - before; });
  }
  button("Accept")->click();
  // The clock stands still until the host's answer is in.
  bool asked = false;
  // take() removes the request it finds, so asked keeps the result for later calls of the
  // condition.
  ASSERT_TRUE(test_support::pumpUntil([&] { return asked = asked || host->take<data::ClickTime>().has_value(); }))
      << "the guard did not ask for the remote click";
  // Real time for the host's answer to cross the socket while the guard's clock still stands.
  test_support::pumpFor(std::chrono::milliseconds(50));
  // 30 steps of 10 ms give the guard 300 ms of manual time, letting its timers fire in small
  // steps.
  for (int i = 0; i < 30; ++i) clock_->advance(std::chrono::milliseconds(10));
  if (GetParam().acts) {
    EXPECT_TRUE(received<data::Authorize>(*host));
    EXPECT_TRUE(settle([&] { return serverModel().clients[0]->authorized; }));
  } else {
    // In the refused cases a wrong Authorize gets real time to arrive before its absence is
    // checked.
    test_support::pumpFor(std::chrono::milliseconds(100));
    EXPECT_FALSE(host->take<data::Authorize>());
    EXPECT_FALSE(serverModel().clients[0]->authorized);
  }
}

// The names become part of the test names, as in ClickAt120ms, so they must be unique and hold no
// spaces or dashes. The limit lies between the middle rows: 120 ms still blocks, 121 ms acts.
INSTANTIATE_TEST_SUITE_P(Times, ClickGuard,
                         testing::Values(GuardCase{"ClickWithin120ms", 100, false, false},
                                         GuardCase{"ClickAt120ms", 120, false, false},
                                         GuardCase{"ClickAt121ms", 121, true, true},
                                         GuardCase{"ClickLongBefore", 200, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CmPageTest, AnAcceptWhileTheListReloadsIsNotUndoneByTheReload) {
  // This setting skips the click guard, so the Accept goes out without waiting for the host's
  // click time and can overlap the reload.
  standin::writeOption(standin::OptionStore::Local, "allow-remote-cm-modification", "Y");
  auto host = connect(loginOf(14, "Ivy"));
  ASSERT_TRUE(host);
  ASSERT_TRUE(settle([&] { return button("Accept") != nullptr; }));
  // The reload reads the clients before the answer goes out, and comes back after it.
  engine::spawn(serverModel().updateClientState());
  button("Accept")->click();
  ASSERT_TRUE(received<data::Authorize>(*host));
  // Both are checked because a stale list could set back the model's flag or bring the request's
  // buttons back to the card.
  EXPECT_TRUE(settle([&] { return serverModel().clients[0]->authorized && !button("Accept"); }))
      << "the card shows the request again";
  standin::writeOption(standin::OptionStore::Local, "allow-remote-cm-modification", "");
}

TEST_F(CmPageTest, AClientThatComesWhileTheListReloadsKeepsItsTab) {
  // The reload's list is read before the client came, and answered after.
  control::script("cm_get_clients_state", standin::Silence{});
  // Reads may have happened during set-up. With two of them this is 2, and index 2 is the reload
  // started below.
  const size_t reads = control::callsOf("cm_get_clients_state").size();
  engine::spawn(serverModel().updateClientState());
  ASSERT_TRUE(settle([&] { return control::callsOf("cm_get_clients_state").size() > reads; }));
  const int64_t port = *control::callsOf("cm_get_clients_state").at(reads).port;
  auto host = connect(loginOf(16, "Kim"));
  ASSERT_TRUE(host);
  ASSERT_TRUE(settle([&] { return serverModel().clients.size() == 1; }));
  // Counted just before the old, empty list is delivered. A rise afterwards means the model read
  // the list again, which ends the wait as much as a dropped client does; the checks after it tell
  // the two apart.
  const size_t readsBeforeAnswer = control::callsOf("cm_get_clients_state").size();
  ASSERT_TRUE(control::postToPort(port, {0, "[]"}));
  // Either the old list dropped the client or the list is read again.
  ASSERT_TRUE(settle([&] {
    return serverModel().clients.empty() || control::callsOf("cm_get_clients_state").size() > readsBeforeAnswer;
  }));
  EXPECT_EQ(serverModel().clients.size(), 1u) << "the client's tab went with the list read before it came";
  EXPECT_EQ(serverModel().tabController->length(), 1);
}

TEST_F(CmPageTest, AllowedRemoteChangesSkipTheGuard) {
  standin::writeOption(standin::OptionStore::Local, "allow-remote-cm-modification", "Y");
  auto host = connect(loginOf(12, "Gus"));
  ASSERT_TRUE(host);
  ASSERT_TRUE(settle([&] { return button("Accept") != nullptr; }));
  button("Accept")->click();
  ASSERT_TRUE(received<data::Authorize>(*host));
  // The guard asks before it accepts, so a ClickTime on this connection would have arrived ahead
  // of the Authorize. The core's call is checked as well, in case the request never got as far as
  // the socket.
  EXPECT_FALSE(host->take<data::ClickTime>());
  EXPECT_TRUE(control::callsOf("cm_check_click_time").empty());
  standin::writeOption(standin::OptionStore::Local, "allow-remote-cm-modification", "");
}

// Needs no window, as the widths follow from a number. Where a side page is expected the two parts
// fill the window: 680 is 280 + 400, 650 is 250 + 400, 640 is 300 + 340 and 720 is 300 + 420. At
// 270 and 300 the card has the full width alone, and at 240 it is 300, wider than the window.
TEST(CmPageWidths, CardAndSidePageFollowTheWindowWidth) {
  using server_page::PageWidths;
  const std::pair<int, PageWidths> cases[] = {{680, {280, 400}}, {650, {250, 400}},          {640, {300, 340}},
                                              {720, {300, 420}}, {270, {270, std::nullopt}}, {300, {300, std::nullopt}},
                                              {240, {300, std::nullopt}}};
  for (const auto& [width, expected] : cases) EXPECT_EQ(server_page::pageWidths(width), expected) << width;
}

}  // namespace
}  // namespace cm_test
