// The port-forward window: its tabs, the tunnel table with its add row, and tunnels that really relay
// through the stand-in peer to an echo server on loopback.
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QToolButton>
#include <future>

#include "common/desktop_tab_controller.h"
#include "desktop/pages/port_forward_page.h"
#include "desktop/pages/port_forward_tab_page.h"
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "engine/plugins/plugin_channels.h"
#include "models/platform_model.h"
#include "support/echo_server.h"
#include "session_fixture.h"

using namespace session_test;

namespace {

// Runs the port-forward window against a peer that really listens and relays, and checks the
// table, the recorded bridge calls and the bytes that come back from an echo server. A test calls
// open() first, which builds the tab window and waits for a session start, then fills the add row
// or sends the window a method call. Since tunnels open real ports, the tests ask for free ones,
// and they wait for a port to be released before using it again. Window close requests are caught
// by the fixture and only counted. Messages under the add row and under a tunnel's row are
// separate labels and are tested apart.
constexpr const char* kPeer = "123456789";

// Runs the loop, pages dropped with deleteLater included, until done or the limit.
bool pumpDeletingUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 3s) {
  return test_support::pumpUntil([&] {
    // Plain event processing can leave deleteLater objects alive, since Qt holds their deletion
    // back until control returns to the proper loop level. Sending these events explicitly
    // destroys the pages, and what their destruction triggers can then be waited for.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return done();
  }, limit);
}

// Holds one tab window at a time through an owning raw pointer. A test that deletes it midway has
// to call open() again before it ends, or TearDown would delete the same window twice.
class PortForwardWindowTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    // The window's multi-window calls, answered with none.
    engine::MethodChannel(window().messenger().host(), engine::channels::kMultiWindow)
        .setMethodCallHandler([this](const engine::MethodCall& call, engine::MethodResult result) {
          // Only counts the request; the window stays, so a test can go on looking at its state
          // after the last tab has closed.
          if (call.method == "close") ++closes;
          result.success(engine::EncodableValue());
        });
    if (QWidget* view = window().view()) view->show();  // a hidden window is not asked to close
  }
  void TearDown() override {
    // The window goes before the base fixture is torn down, because it was built on that fixture's
    // engine. The pump then lets work left over from the deletion run. Without open() the pointer
    // is null and the delete does nothing.
    delete tabs;
    test_support::pumpFor(50ms);
    SessionTest::TearDown();
  }
  desktop::PortForwardPage* open(bool rdp = false) {
    tabs = new desktop::PortForwardTabPage(window(), {{"windowId", 1}, {"id", kPeer}, {"isRDP", rdp}});
    tabs->resize(900, 600);
    tabs->show();
    desktop::PortForwardPage* page = tabs->page(kPeer);
    EXPECT_NE(page, nullptr);
    EXPECT_TRUE(test_support::pumpUntil([&] { return !argsOf("session_start").empty(); })) << "the session starts";
    return page;
  }
  void call(const std::string& method, const std::string& argument) {
    // The method and its argument are passed by value, so the coroutine's own frame keeps them
    // while it is suspended. The answer is dropped; tests look at the effects.
    run([](desktop::PortForwardTabPage* p, std::string m, std::string a) -> QCoro::Task<> {
      engine::EncodableValue answer = co_await p->handleCall(m, engine::EncodableValue(a), 0);
      (void)answer;
    }(tabs, method, argument));
  }
  template <typename W>
  W* child(desktop::PortForwardPage* page, const char* name) {
    // A missing child is recorded as a failure, so tests that expect a widget to be absent call
    // findChild themselves.
    W* found = page->findChild<W*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  void type(desktop::PortForwardPage* page, const char* field, const std::string& text) {
    QLineEdit* edit = child<QLineEdit>(page, field);
    edit->setFocus();
    // Typed keys go through the field's input rules, which setText can bypass. They also add to
    // what is there, so a filled field has to be cleared first.
    QTest::keyClicks(edit, QString::fromStdString(text));
  }
  // Fills the add row and clicks "Add"; waits until the table shows count tunnels.
  void addTunnel(desktop::PortForwardPage* page, int local, const std::string& host, int remote, size_t count) {
    // Expects an empty add row. A successful add empties it, a failed one does not.
    type(page, "localPortField", std::to_string(local));
    type(page, "remoteHostField", host);
    type(page, "remotePortField", std::to_string(remote));
    QTest::mouseClick(child<QPushButton>(page, "addTunnel"), Qt::LeftButton);
    // The count is the total after the add, not the number added.
    EXPECT_TRUE(test_support::pumpUntil([&] { return page->tunnels().size() == count; }, 3s))
        << "the table shows it; under the row: " << child<QLabel>(page, "addTunnelError")->text().toStdString();
  }
  std::vector<std::string> rowTexts(desktop::PortForwardPage* page) {
    std::vector<std::string> texts;
    for (QWidget* row : page->findChildren<QWidget*>("tunnelRow")) {
      std::string line;
      // Joins the labels with blanks, for example "5000 localhost 80". A failure message is not
      // part of this text, as its label sits outside the row widget.
      for (QLabel* label : row->findChildren<QLabel*>()) line += (line.empty() ? "" : " ") + label->text().toStdString();
      texts.push_back(line);
    }
    return texts;
  }
  bool bannerShown(desktop::PortForwardPage* page) { return child<QWidget>(page, "listeningBanner")->isVisible(); }

  desktop::PortForwardTabPage* tabs = nullptr;
  int closes = 0;
  // Listens for the whole test, so its port serves both as a working target and as a port that is
  // already taken.
  norvane_test::EchoServer echo;
};

TEST_F(PortForwardWindowTest, AnAddedTunnelRelaysConnectionsAtOnceAndItsRemovalClosesThePort) {
  desktop::PortForwardPage* page = open();
  ASSERT_TRUE(test_support::pumpUntil([&] { return page->findChild<QWidget*>("tunnelTable")->isVisible(); }));
  EXPECT_FALSE(bannerShown(page)) << "no tunnel yet";
  const std::vector<nlohmann::json> started = argsOf("session_add_sync");
  ASSERT_FALSE(started.empty());
  EXPECT_EQ(started.back()[4], true) << "isPortForward";
  EXPECT_EQ(started.back()[5], false) << "isRdp";

  const int local = norvane_test::freeLoopbackPort();
  addTunnel(page, local, "", echo.port(), 1);
  const std::vector<nlohmann::json> added = argsOf("session_add_port_forward");
  ASSERT_EQ(added.size(), 1u);
  // The host field was left empty and the call carries "localhost". The order is session id, local
  // port, host, remote port.
  EXPECT_EQ(added[0], nlohmann::json::array({uuidText(page->ffi()->sessionId), local, "localhost", echo.port()}));
  EXPECT_EQ(rowTexts(page), std::vector<std::string>{std::to_string(local) + " localhost " + std::to_string(echo.port())});
  EXPECT_TRUE(bannerShown(page));
  EXPECT_EQ(child<QLineEdit>(page, "localPortField")->text(), "") << "the add row is cleared";
  EXPECT_EQ(child<QLineEdit>(page, "remotePortField")->text(), "");

  constexpr size_t kMiB = 1 << 20;
  std::vector<std::string> sent;
  // Seeds 7, 8 and 9 give each connection its own bytes, so mixed-up streams would show.
  for (uint32_t i = 0; i < 3; ++i) sent.push_back(norvane_test::randomBytes(kMiB, 7 + i));
  std::vector<std::future<std::string>> echoes;
  for (const std::string& bytes : sent) {
    // The tasks hold references into the vector, which is no longer changed and was declared
    // before the futures. Futures from std::async wait in their destructor, so the strings are
    // still there even when an ASSERT leaves the test early.
    echoes.push_back(std::async(std::launch::async, [local, &bytes] { return norvane_test::echoThrough(local, bytes); }));
  }
  for (size_t i = 0; i < echoes.size(); ++i) {
    // get() blocks this thread without pumping events, so the relay has to work without the test's
    // loop.
    const std::string back = echoes[i].get();
    ASSERT_EQ(back.size(), kMiB) << "connection " << i << ": " << back.substr(0, 80);
    // Compared as a bool, because EXPECT_EQ would print both one-megabyte strings on a mismatch.
    EXPECT_TRUE(back == sent[i]) << "connection " << i << " got other bytes";
  }

  QTest::mouseClick(page->findChild<QToolButton*>("removeTunnel"), Qt::LeftButton);
  ASSERT_TRUE(test_support::pumpUntil([&] { return page->tunnels().empty(); }, 3s));
  EXPECT_EQ(argsOf("session_remove_port_forward").back()[1], local);
  EXPECT_TRUE(rowTexts(page).empty());
  EXPECT_FALSE(bannerShown(page));
  EXPECT_FALSE(norvane_test::acceptsConnections(local)) << "the port refuses connections";
}

TEST_F(PortForwardWindowTest, TheHostIsTrimmedAndABlankHostAddsNothing) {
  desktop::PortForwardPage* page = open();
  const int local = norvane_test::freeLoopbackPort();
  addTunnel(page, local, " 127.0.0.1 ", echo.port(), 1);
  EXPECT_EQ(argsOf("session_add_port_forward").back()[2], "127.0.0.1");
  EXPECT_EQ(norvane_test::echoThrough(local, "through the trimmed host"), "through the trimmed host");

  // A fresh local port leaves the blank host as the only reason to refuse the tunnel.
  type(page, "localPortField", std::to_string(norvane_test::freeLoopbackPort()));
  type(page, "remoteHostField", "   ");
  type(page, "remotePortField", "80");
  QTest::mouseClick(child<QPushButton>(page, "addTunnel"), Qt::LeftButton);
  // A refusal gives no signal to wait for, so the loop runs for a fixed time before the count is
  // checked.
  test_support::pumpFor(100ms);
  EXPECT_EQ(argsOf("session_add_port_forward").size(), 1u) << "a blank host is refused silently";
  EXPECT_EQ(child<QLineEdit>(page, "remoteHostField")->text(), "   ") << "and the row keeps its text";

  // A truly empty host is accepted and means localhost, unlike one of blanks, so this attempt
  // fails on the missing remote port alone.
  child<QLineEdit>(page, "remoteHostField")->clear();
  child<QLineEdit>(page, "remotePortField")->clear();
  QTest::mouseClick(child<QPushButton>(page, "addTunnel"), Qt::LeftButton);
  test_support::pumpFor(100ms);
  EXPECT_EQ(argsOf("session_add_port_forward").size(), 1u) << "an empty port adds nothing";
}

TEST_F(PortForwardWindowTest, PortFieldsKeepOnlyPortNumbers) {
  desktop::PortForwardPage* page = open();
  struct Case {
    const char* typed;
    const char* localKept;  // no tunnel listens on port 0
    const char* remoteKept;
  };
  // A key that makes the text invalid empties the field instead of being ignored: "8a" ends empty,
  // not as "8", and "65536" is lost at its last digit. The local field rejects 0, so "01" leaves
  // "1"; the remote field takes the 0 and is emptied by the 1 after it. For "-1" the minus leaves
  // nothing and the 1 is kept.
  for (const Case& c : {Case{"65535", "65535", "65535"}, Case{"65536", "", ""}, Case{"70000", "", ""},
                        Case{"01", "1", ""}, Case{"0", "", "0"}, Case{"8a", "", ""}, Case{"-1", "1", "1"},
                        Case{"443", "443", "443"}}) {
    for (const char* field : {"localPortField", "remotePortField"}) {
      SCOPED_TRACE(std::string(field) + " " + c.typed);
      child<QLineEdit>(page, field)->clear();
      type(page, field, c.typed);
      EXPECT_EQ(child<QLineEdit>(page, field)->text().toStdString(),
                std::string(field) == "localPortField" ? c.localKept : c.remoteKept);
    }
  }
}

TEST_F(PortForwardWindowTest, AFailedAddSaysWhyUnderTheRowAndAddsNothing) {
  UiLog log;
  desktop::PortForwardPage* page = open();
  // The echo server holds its port, so the stand-in peer cannot listen there.
  type(page, "localPortField", std::to_string(echo.port()));
  type(page, "remotePortField", "80");
  QTest::mouseClick(child<QPushButton>(page, "addTunnel"), Qt::LeftButton);
  // Wait for the call first, so that a missing message can be told from an add that was never
  // sent.
  ASSERT_TRUE(test_support::pumpUntil([&] { return !argsOf("session_add_port_forward").empty(); }));
  QLabel* error = child<QLabel>(page, "addTunnelError");
  ASSERT_TRUE(test_support::pumpUntil([&] { return error->isVisible(); }, 5s)) << "the failure is not shown";
  const std::string lead = "Failed to listen on port " + std::to_string(echo.port()) + ": ";
  const std::string shown = error->text().toStdString();
  EXPECT_EQ(shown.substr(0, lead.size()), lead);
  EXPECT_GT(shown.size(), lead.size()) << "without a reason";
  // The search starts at position 1 to skip the lead already matched at the front; a second one
  // would mean the prefix was added twice.
  EXPECT_EQ(shown.find(lead, 1), std::string::npos) << "said twice: " << shown;
  // The log must hold the same text that the user sees.
  EXPECT_TRUE(log.contains(shown));
  EXPECT_TRUE(page->tunnels().empty());
  EXPECT_TRUE(rowTexts(page).empty());
  EXPECT_EQ(child<QLineEdit>(page, "localPortField")->text().toStdString(), std::to_string(echo.port()));

  // A failed add keeps the fields; the next tunnel is typed into emptied ones.
  child<QLineEdit>(page, "localPortField")->clear();
  child<QLineEdit>(page, "remotePortField")->clear();
  addTunnel(page, norvane_test::freeLoopbackPort(), "", echo.port(), 1);
  EXPECT_FALSE(error->isVisible()) << "the old failure stays over a tunnel that works";
}

// The failure under a tunnel's row, once it shows.
std::string shownFailure(desktop::PortForwardPage* page) {
  std::string text;
  test_support::pumpUntil([&] {
    // Looked up anew on each poll, so no pointer to a label is kept while the loop may replace it.
    // The result is empty if nothing shows before the wait runs out.
    auto* label = page->findChild<QLabel*>("tunnelFailure");
    text = label && label->isVisible() ? label->text().toStdString() : "";
    return !text.empty();
  });
  return text;
}

TEST_F(PortForwardWindowTest, ATunnelWhoseTargetRefusesSaysSoUnderItsRowUntilAConnectionGoesThrough) {
  UiLog log;
  desktop::PortForwardPage* page = open();
  // Nobody listens on this port yet, so connecting to it is refused. Further down a server takes
  // exactly this port to make the same tunnel work.
  const int closed = norvane_test::freeLoopbackPort();
  const int local = norvane_test::freeLoopbackPort();
  addTunnel(page, local, "127.0.0.1", closed, 1);
  EXPECT_EQ(page->findChild<QLabel*>("tunnelFailure"), nullptr) << "a failure before any connection";
  // The tunnel's local port is open although its target is not, so the failure appears only once a
  // client connects, and that client gets nothing back.
  EXPECT_EQ(norvane_test::echoThrough(local, "nobody there", 5000), "");
  const std::string why = "Cannot connect to 127.0.0.1:" + std::to_string(closed) + ": Connection refused";
  EXPECT_EQ(shownFailure(page), why);
  EXPECT_EQ(rowTexts(page), std::vector<std::string>{std::to_string(local) + " 127.0.0.1 " + std::to_string(closed)});
  // A second failure with the same cause, needed for the log count below.
  EXPECT_EQ(norvane_test::echoThrough(local, "still nobody", 5000), "");

  QTcpServer target;
  // Listening is enough: the system completes the connection without the server accepting it, so
  // the tunnel's connect succeeds.
  ASSERT_TRUE(target.listen(QHostAddress::LocalHost, static_cast<quint16>(closed)));
  // Connecting to the local port makes the tunnel connect to its target, and that success removes
  // the message.
  EXPECT_TRUE(norvane_test::acceptsConnections(local));
  EXPECT_TRUE(test_support::pumpUntil([&] { return !page->findChild<QLabel*>("tunnelFailure"); }))
      << "the failure stays after a connection went through";
  EXPECT_EQ(log.count(why), 1) << "logged once for its cause";

  // A tunnel added again on the port starts without the old one's failure.
  target.close();
  // With the target closed the old failure returns, so there is a message to lose when the tunnel
  // is removed.
  EXPECT_EQ(norvane_test::echoThrough(local, "nobody again", 5000), "");
  ASSERT_EQ(shownFailure(page), why);
  QTest::mouseClick(page->findChild<QToolButton*>("removeTunnel"), Qt::LeftButton);
  ASSERT_TRUE(test_support::pumpUntil([&] { return page->tunnels().empty(); }));
  addTunnel(page, local, "127.0.0.1", echo.port(), 1);
  EXPECT_EQ(page->findChild<QLabel*>("tunnelFailure"), nullptr) << "the removed tunnel's failure stays";
}

TEST_F(PortForwardWindowTest, AStoredTunnelThatCannotListenAgainSaysWhyInItsRow) {
  desktop::PortForwardPage* page = open();
  const int local = norvane_test::freeLoopbackPort();
  addTunnel(page, local, "", echo.port(), 1);
  // Taken before the tab closes, since the page and its session go away with it.
  const QUuid first = page->ffi()->sessionId;
  tabs->tabController()->closeBy(kPeer);
  // Looks for this session's own close call, after the page has really been destroyed.
  ASSERT_TRUE(pumpDeletingUntil([&] {
    for (const nlohmann::json& args : argsOf("session_close")) {
      if (args[0] == uuidText(first)) return true;
    }
    return false;
  }));
  // The port must be released before the next server can listen on it.
  ASSERT_TRUE(test_support::pumpUntil([&] { return !norvane_test::acceptsConnections(local); }));
  QTcpServer taker;  // another program took the port meanwhile
  ASSERT_TRUE(taker.listen(QHostAddress::LocalHost, static_cast<quint16>(local)));
  // Only the window goes. The tunnel stays stored for the peer, which is why the reopened page
  // lists one that it never added.
  delete tabs;

  page = open();
  ASSERT_TRUE(test_support::pumpUntil([&] { return page->tunnels().size() == 1; }));
  const std::string shown = shownFailure(page);
  const std::string lead = "Failed to listen on port " + std::to_string(local) + ": ";
  // The text after the lead comes from the system, so it only has to be there.
  EXPECT_TRUE(shown.starts_with(lead) && shown.size() > lead.size()) << shown;
  EXPECT_EQ(rowTexts(page), std::vector<std::string>{std::to_string(local) + " localhost " + std::to_string(echo.port())});
}

TEST_F(PortForwardWindowTest, HostsShowAsTypedAndARebuildReadsTheTunnelsAgain) {
  desktop::PortForwardPage* page = open();
  addTunnel(page, norvane_test::freeLoopbackPort(), "<h1>BIG</h1>", echo.port(), 1);
  QLabel* host = nullptr;
  for (QLabel* label : page->findChildren<QLabel*>()) {
    if (label->text() == "<h1>BIG</h1>") host = label;
  }
  ASSERT_NE(host, nullptr) << "the host is not shown as typed";
  // A QLabel detects rich text by itself unless told otherwise, and would draw this host as a
  // heading.
  EXPECT_EQ(host->textFormat(), Qt::PlainText);
  EXPECT_LT(host->sizeHint().height(), 40) << "drawn as a heading";

  // A tunnel the page did not add itself: the next rebuild shows it.
  const int other = norvane_test::freeLoopbackPort();
  // Goes straight to the bridge and past the page, which therefore still counts one tunnel until
  // it is rebuilt.
  run([](engine::Engine& w, QUuid session, int local, int remote) -> QCoro::Task<> {
    co_await models::platformFFI(w).ffiBind().sessionAddPortForward(session, local, "localhost", remote);
  }(window(), page->ffi()->sessionId, other, echo.port()));
  EXPECT_EQ(page->tunnels().size(), 1u);
  call("rebuild", "");
  ASSERT_TRUE(test_support::pumpUntil([&] { return page->tunnels().size() == 2; })) << "the rebuild read nothing";
  EXPECT_EQ(page->tunnels()[1].localPort, other);
}

TEST_F(PortForwardWindowTest, TheRdpPageShowsTheBannerAndOpensRdp) {
  desktop::PortForwardPage* page = open(true);
  EXPECT_TRUE(page->isRDP());
  EXPECT_EQ(argsOf("session_add_sync").back()[5], true) << "isRdp";
  // No tunnel has been added here; an ordinary page shows the banner only once it has one.
  ASSERT_TRUE(test_support::pumpUntil([&] { return bannerShown(page); }));
  EXPECT_EQ(page->findChild<QLineEdit*>("localPortField"), nullptr) << "no add row";
  QTest::mouseClick(child<QPushButton>(page, "newRdp"), Qt::LeftButton);
  ASSERT_TRUE(test_support::pumpUntil([&] { return !argsOf("session_new_rdp").empty(); }));
  EXPECT_EQ(argsOf("session_new_rdp").back()[0], uuidText(page->ffi()->sessionId));
}

TEST_F(PortForwardWindowTest, OneTabPerPeerAndTheLastTabClosesTheWindow) {
  UiLog log;
  open();
  // The same peer with the other kind: the id alone decides that the tab exists, so the request
  // changes nothing on the open page.
  call("new_port_forward", nlohmann::json{{"id", kPeer}, {"isRDP", true}}.dump());
  EXPECT_TRUE(log.contains(std::string("port forward ") + kPeer + " exists"));
  EXPECT_EQ(tabs->tabController()->length(), 1);
  EXPECT_FALSE(tabs->page(kPeer)->isRDP()) << "the open page is kept";

  call("new_port_forward", nlohmann::json{{"id", "987654321"}, {"isRDP", true}, {"password", "pw"}}.dump());
  ASSERT_EQ(tabs->tabController()->length(), 2);
  EXPECT_TRUE(tabs->page("987654321")->isRDP());
  EXPECT_TRUE(log.contains("[Port Forward] call new_port_forward with args"));
  // The quotes are part of the search, so the letters pw inside some other word would not match.
  EXPECT_FALSE(log.contains("\"pw\"")) << "the password is masked";
  EXPECT_TRUE(log.contains("***"));

  tabs->tabController()->closeBy("987654321");
  // One tab is left, so no close request may come; the pause gives a wrong one time to show.
  test_support::pumpFor(300ms);
  EXPECT_EQ(closes, 0);
  const QUuid session = tabs->page(kPeer)->ffi()->sessionId;
  tabs->tabController()->closeBy(kPeer);
  EXPECT_TRUE(test_support::pumpUntil([&] { return closes >= 1; }, 3s)) << "the window is asked to close";
  // The session closes when its page is destroyed, which needs the deferred deletions delivered.
  EXPECT_TRUE(pumpDeletingUntil([&] {
    for (const nlohmann::json& args : argsOf("session_close")) {
      if (args[0] == uuidText(session)) return true;
    }
    return false;
  })) << "the page's session closes with its tab";
  // The session is registered under "pf_" and the peer id. Finding nothing there means that the
  // entry went with the page.
  EXPECT_TRUE(pumpDeletingUntil([&] { return !window().registry().find<models::FFI>(std::string("pf_") + kPeer); }))
      << "and leaves the registry";
}

TEST_F(PortForwardWindowTest, TheCloseButtonClearsTheTabsWithoutAsking) {
  open();
  call("new_port_forward", nlohmann::json{{"id", "987654321"}}.dump());
  // Two tabs are open, and nothing here would answer a question. A prompt would keep the task
  // waiting past its limit instead of returning true.
  EXPECT_EQ(test_support::runTask(tabs->handleWindowCloseButton(), 3s), true);
  EXPECT_EQ(tabs->tabController()->length(), 0);
}

}  // namespace
