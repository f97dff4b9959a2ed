// The terminal window with the stand-in peer's real shells: tabs, typing, exits, new tabs on the shared
// session, keeping terminals on disconnect and restoring them, the window's keys and the page's view.
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QTimer>
#include <QWindow>
#include <QtTest/QTest>
#include <cstdlib>

#include "models/global_ffi.h"
#include "common/overlay_host.h"
#include "common/toast.h"
#include "desktop/pages/terminal_page.h"
#include "desktop/pages/terminal_tab_page.h"
#include "desktop/widgets/desktop_tab.h"
#include "desktop/widgets/tab_chip.h"
#include "desktop/widgets/terminal/terminal_theme.h"
#include "desktop/widgets/terminal/terminal_view.h"
#include "engine/engine.h"
#include "engine/manual_clock.h"
#include "engine/plugins/multi_window_plugin.h"
#include "libkestrio/peer_terminals.h"
#include "libkestrio/simulated_peer.h"
#include "main/startup_services.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "models/terminal_connection_manager.h"
#include "models/terminal_model.h"
#include "utils/launch_state.h"
#include "session_fixture.h"

using namespace session_test;
using kestrio::standin::Answer;

namespace {

constexpr const char* kPeer = "123456789";

// Holds the one tab page a test works on. Environment, peer and home are set before open(),
// because making the page already starts its first terminal.
class TerminalWindowTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    setenv("SHELL", "/bin/sh", 1);
    control::simulatePeer({.framesPerSecond = 1, .width = 16, .height = 16});
    control::script("main_get_local_option", Answer{""});
    ASSERT_TRUE(home.isValid());
    for (const char* name : {"alpha.txt", "beta.log"}) {
      QFile file(home.filePath(name));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    kestrio::standin::control::setPeerHome(home.path().toStdString());
    engine::registerPlugin<engine::MultiWindowPlugin>(controller().registrarForPlugin(engine::MultiWindowPlugin::kName));
    utils::launchState(window()).currentWindowId = 0;  // the window the multi-window plug-in knows as 0
  }
  void TearDown() override {
    closeTabPage();
    SessionTest::TearDown();  // ends the shells
    // Checked after the base class has ended the session, so a test that leaves a terminal running
    // at the peer fails here.
    EXPECT_EQ(kestrio::standin::control::peerTerminalCount(), 0u);
  }
  desktop::TerminalTabPage* open() {
    tabs = new desktop::TerminalTabPage(window(), {{"id", kPeer}, {"windowId", 0}});
    tabs->resize(900, 500);
    tabs->show();
    return tabs;
  }
  // The pointer is a QPointer and clears itself when the page is deleted. A test may therefore
  // close the page itself, and the call in TearDown then deletes null.
  void closeTabPage() {
    delete tabs.data();
    test_support::pumpFor(50ms);
  }
  std::vector<std::string> keys() const {
    std::vector<std::string> out;
    for (const auto& tab : tabs->tabController()->state.get().tabs) out.push_back(tab.key);
    return out;
  }
  desktop::TerminalPage* page(int64_t id) { return tabs->page(desktop::terminalTabKey(kPeer, id)); }
  // Until the terminal's screen shows the text.
  bool shows(int64_t id, const std::string& text, std::chrono::milliseconds limit = 5s) {
    return test_support::pumpUntil([&] {
      // The tab may not exist yet, or may already be gone, so the page is looked up anew on each
      // try and may be null.
      desktop::TerminalPage* p = page(id);
      return p && p->model().terminal.screenText().find(text) != std::string::npos;
    }, limit);
  }
  // A tab's view gets ready once it is shown.
  bool openedTerminal(int64_t id) {
    return test_support::pumpUntil([&] { return page(id) && page(id)->model().opened(); }, 5s);
  }
  void select(int64_t id) { tabs->tabController()->jumpToByKey(desktop::terminalTabKey(kPeer, id)); }
  void typeLine(int64_t id, const QString& text) {
    terminal::TerminalView* view = page(id)->view();
    QTest::keyClicks(view, text);
    QTest::keyClick(view, Qt::Key_Return);
  }
  void key(int key, Qt::KeyboardModifiers modifiers) {
    // Shortcuts are meant for the widget with the focus. When nothing has it, the key goes to the
    // page itself, so that the test does not depend on window activation.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : tabs.data();
    QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
  }
  std::vector<int64_t> openedIds() {
    std::vector<int64_t> ids;
    for (const nlohmann::json& args : argsOf("session_open_terminal")) ids.push_back(args[1].get<int64_t>());
    return ids;
  }
  // The option is flipped and not set, so this turns it on only for a session where it is off; a
  // second call would turn it off again.
  void keepOnDisconnect(const std::shared_ptr<models::FFI>& session) {
    run([](engine::Engine& w, QUuid id) -> QCoro::Task<> {
      co_await models::platformFFI(w).ffiBind().sessionToggleOption(id, "terminal-persistent");
    }(window(), session->sessionId));
  }

  // The first tab with its view ready and its terminal opened, with no shell behind it.
  models::TerminalModel& openWithoutAShell() {
    // Scripted before open(), which already asks the core for terminal 1. As nothing answers with
    // an opened event, the test hands one to the model below.
    control::script("session_open_terminal", Answer{nullptr});
    open();
    models::TerminalModel& model = page(1)->model();
    model.terminal.resize(80, 24, 8, 16);
    model.terminal.endFrame();
    model.handleTerminalResponse({{"type", "opened"}, {"terminal_id", 1}, {"success", true}});
    return model;
  }
  desktop::TabChip* chip(const std::string& key) {
    for (QWidget* widget : tabs->findChildren<QWidget*>()) {
      auto* found = dynamic_cast<desktop::TabChip*>(widget);  // no meta object of its own
      if (found && found->isVisible() && found->key() == key) return found;
    }
    return nullptr;
  }
  // Opens the tab's menu with a right click; the row of the entry with this text, once it shows.
  QAbstractButton* tabMenuRow(const std::string& key, const QString& text) {
    desktop::TabChip* tab = chip(key);
    // ASSERT macros return without a value and cannot be used in a function that returns a
    // pointer. Hence the EXPECT followed by a plain return.
    EXPECT_NE(tab, nullptr) << key;
    if (!tab) return nullptr;
    QTest::mouseClick(tab, Qt::RightButton);
    QAbstractButton* row = nullptr;
    test_support::pumpUntil([&] {
      for (QWidget* widget : QApplication::allWidgets()) {
        auto* label = qobject_cast<QLabel*>(widget);
        if (!label || !label->isVisible() || label->text() != text) continue;
        // The menu's text is a label inside the row, so the search climbs from the label and stops
        // at the nearest button around it.
        for (QWidget* up = label->parentWidget(); up && !row; up = up->parentWidget()) row = qobject_cast<QAbstractButton*>(up);
      }
      return row != nullptr;
    });
    EXPECT_NE(row, nullptr) << "the tab menu has no " << text.toStdString();
    return row;
  }

  QTemporaryDir home;
  QPointer<desktop::TerminalTabPage> tabs;
};

TEST_F(TerminalWindowTest, ShellRunsTypedCommandsAndItsExitClosesTheTab) {
  open();
  ASSERT_EQ(keys(), std::vector<std::string>{"123456789_1"});
  EXPECT_EQ(tabs->tabController()->state.get().tabs[0].label, "123456789 #1");
  ASSERT_TRUE(openedTerminal(1));
  ASSERT_TRUE(test_support::pumpUntil([&] { return page(1)->model().viewReady(); }));
  typeLine(1, "ls");
  ASSERT_TRUE(shows(1, "alpha.txt")) << page(1)->model().terminal.screenText();
  EXPECT_TRUE(shows(1, "beta.log"));

  // Keeps the model alive after the shell's exit has removed the tab and its page, so that its
  // screen can still be read.
  std::shared_ptr<models::TerminalModel> model = page(1)->model().shared_from_this();
  typeLine(1, "exit");
  ASSERT_TRUE(test_support::pumpUntil([&] { return keys().empty(); }, 5s)) << "the tab stays after the shell ended";
  EXPECT_NE(model->terminal.screenText().find("Terminal closed with exit code: 0"), std::string::npos);
  // This was the only tab, so the session has no user left and has to be closed as well.
  EXPECT_TRUE(test_support::pumpUntil([] { return !argsOf("session_close").empty(); })) << "the session stays";
}

TEST_F(TerminalWindowTest, NewTabSharesTheSessionAndOpensAtOnce) {
  open();
  ASSERT_TRUE(openedTerminal(1));
  page(1)->view()->setFocus();
  key(Qt::Key_T, Qt::ControlModifier);
  ASSERT_EQ(keys(), (std::vector<std::string>{"123456789_1", "123456789_2"}));
  EXPECT_EQ(tabs->tabController()->state.get().selected, 1);
  ASSERT_TRUE(openedTerminal(2));
  for (QWidget* widget : QApplication::allWidgets()) {
    auto* label = qobject_cast<QLabel*>(widget);
    EXPECT_FALSE(label && label->isVisible() && label->text().contains("Connecting...")) << "a second tab waits for nothing";
  }
  // The session was added once although two terminals are open: the second tab joins the first
  // one's session and has no connection to wait for.
  EXPECT_EQ(argsOf("session_add_sync").size(), 1u);
  EXPECT_EQ(page(2)->ffi(), page(1)->ffi());
  EXPECT_EQ(models::TerminalConnectionManager::getTerminalCount(window(), kPeer), 2);

  std::shared_ptr<models::TerminalModel> second = page(2)->model().shared_from_this();
  ASSERT_TRUE(test_support::pumpUntil([&] { return page(2)->model().viewReady(); }));
  // The shell ends itself with signal 9, which is reported as 128 + 9 = 137.
  typeLine(2, "kill -9 $$");
  ASSERT_TRUE(test_support::pumpUntil([&] { return keys().size() == 1; }, 5s));
  EXPECT_NE(second->terminal.screenText().find("Terminal closed with exit code: 137"), std::string::npos);
  EXPECT_TRUE(test_support::pumpUntil([&] { return models::TerminalConnectionManager::getTerminalCount(window(), kPeer) == 1; }))
      << "the closed tab's page still holds the session";
  // The first tab still uses the session, so closing the second must only lower the count from 2
  // to 1.
  EXPECT_TRUE(argsOf("session_close").empty());
}

TEST_F(TerminalWindowTest, AFloodLeavesTheLoopServedAndEndsWithItsLastLine) {
  open();
  ASSERT_TRUE(openedTerminal(1));
  ASSERT_TRUE(test_support::pumpUntil([&] { return page(1)->model().viewReady(); }));
  models::TerminalModel& model = page(1)->model();
  QElapsedTimer sinceTick;
  qint64 longestGap = 0;
  QTimer ticks;
  // The timer is due every 10 ms. When the loop is busy for longer, the next tick comes late, so
  // the longest gap shows how long the window could not react.
  QObject::connect(&ticks, &QTimer::timeout, [&] {
    longestGap = std::max(longestGap, sinceTick.restart());
  });
  // The shell echoes the typed line, which holds $((6*7)) and not 42, so the text waited for below
  // appears only once the command has run. The flood is 2000000 bytes of "y" and a line feed, a
  // million lines.
  typeLine(1, "yes | head -c 2000000 | cat; echo END-OF-$((6*7))");
  // Started after the typing, so that the time spent on the key clicks does not count as a gap.
  sinceTick.start();
  ticks.start(10);
  ASSERT_TRUE(shows(1, "END-OF-42", 120s)) << model.terminal.screenText();
  ticks.stop();
  // Fed all at once, this flood holds the loop for seconds on end; the bound leaves room for a loaded machine.
  EXPECT_LT(longestGap, 4000) << "the window stood still while the output came";
  const std::vector<nlohmann::json> pauses = argsOf("session_pause_terminal_output");
  ASSERT_GE(pauses.size(), 2u) << "the shell was never held back";
  // Even entries are pauses and odd ones resumes, beginning with a pause. Two pauses in a row
  // would mean that the page lost track of the peer's state.
  for (size_t i = 0; i < pauses.size(); ++i) EXPECT_EQ(pauses[i][2], i % 2 == 0) << "pause and resume alternate";
  EXPECT_FALSE(model.outputPaused());
  const terminal::TerminalEmulator& screen = model.terminal;
  // Searches upwards from the bottom, as the prompt follows the marker line at a distance that is
  // not fixed.
  int done = screen.totalLines() - 1;
  while (done > 0 && screen.lineText(done).find("END-OF-42") == std::string::npos) --done;
  EXPECT_EQ(screen.lineText(done - 1), "y") << "the flood's last line";
  // Looks 10000 - 24 = 9976 lines above the marker, so the check also fails if fewer lines than
  // that are kept.
  EXPECT_EQ(screen.lineText(done - 10000 + 24), "y") << "the scrollback holds the flood";
}

TEST_F(TerminalWindowTest, APasteRunsNothingAndSendsNoControlCharacters) {
  models::TerminalModel& model = openWithoutAShell();
  struct Case {
    const char* mode;  // what the shell asked for
    std::string clipboard;
    std::string sent;
  };
  // The first two cases switch bracketed paste on: the text is sent between ESC[200~ and ESC[201~,
  // with such markers removed from the text itself and its line ends kept. Other control
  // characters are dropped, but not the tab, and of ESC]0;t only the ESC goes, so "]0;t" stays. In
  // the last case the mode is off: CR LF and LF both become one CR, and there are no markers. The
  // literal is broken after \x03 because the c behind it would be read as another hex digit.
  const std::vector<Case> cases = {
      {"\x1b[?2004h", "echo one\x1b[201~\ntouch /tmp/x\n", "\x1b[200~echo one\ntouch /tmp/x\n\x1b[201~"},
      {"\x1b[?2004h", "a\x1b[200~b\x03" "c\x1b]0;t\x07" "d\te\r\n", "\x1b[200~abc]0;td\te\r\n\x1b[201~"},
      {"\x1b[?2004l", "ls\x1b[201~\r\nrm -i x\nid\x04", "ls\rrm -i x\rid"},
  };
  QClipboard* clipboard = QApplication::clipboard();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clipboard);
    // The recorded calls add up over the cases, so each case compares with the count it started
    // from.
    const size_t before = argsOf("session_send_terminal_input").size();
    model.writeToTerminal(c.mode);
    clipboard->setText(QString::fromStdString(c.clipboard));
    QTest::mouseClick(page(1)->view(), Qt::RightButton, Qt::NoModifier, QPoint(20, 10));
    ASSERT_TRUE(test_support::pumpUntil([&] { return argsOf("session_send_terminal_input").size() > before; }));
    // Leaves time for a second call to show up, in case the paste was sent in more than one piece.
    test_support::pumpFor(20ms);
    const std::vector<nlohmann::json> sent = argsOf("session_send_terminal_input");
    ASSERT_EQ(sent.size(), before + 1) << "the paste went in pieces";
    EXPECT_EQ(sent.back()[2], c.sent);
  }
}

TEST_F(TerminalWindowTest, KeptTerminalsComeBackInTheNextWindow) {
  open();
  ASSERT_TRUE(openedTerminal(1));
  // All tabs share this session, so switching the option on through the first page holds for the
  // terminals opened later too.
  keepOnDisconnect(page(1)->ffi());
  tabs->addTabForPeer(kPeer);
  tabs->addTabForPeer(kPeer);
  ASSERT_TRUE(openedTerminal(2) && openedTerminal(3));
  select(2);
  typeLine(2, "trap '' HUP; echo HUP-IGNORED-$((6*7))");  // a closed terminal is gone for the peer before its shell exits
  ASSERT_TRUE(shows(2, "HUP-IGNORED-42"));
  run(tabs->closeTab("123456789_2"));
  EXPECT_EQ(argsOf("session_close_terminal").size(), 1u) << "one of several tabs closes its terminal";
  for (int64_t id : {1, 3}) {
    // A tab has to be shown before its view is ready, so each one is selected before it is typed
    // into.
    select(id);
    // The second of sleep puts the output after the close of the window, so it has to be kept by
    // the peer to be seen later.
    typeLine(id, QString("sleep 1; echo LATER-%1").arg(id));
  }
  // Keys go to the core one call each, so the typed line is put together again from all calls with
  // this terminal's id.
  auto sentTo = [](int64_t id) {
    std::string sent;
    for (const nlohmann::json& args : argsOf("session_send_terminal_input")) {
      if (args[1] == id) sent += args[2].get<std::string>();
    }
    return sent;
  };
  // Keys that are still queued would be lost with the page. The closing carriage return shows that
  // the whole command has left.
  ASSERT_TRUE(test_support::pumpUntil([&] { return sentTo(1).ends_with("LATER-1\r") && sentTo(3).ends_with("LATER-3\r"); }))
      << "the typed lines did not reach the core";
  run(tabs->closeAllTabs());
  EXPECT_EQ(argsOf("session_close_terminal").size(), 1u) << "closing the window keeps the terminals";
  closeTabPage();
  ASSERT_TRUE(test_support::pumpUntil([] { return !argsOf("session_close").empty(); }));
  // Terminals 1 and 3 live on at the peer; 2 was closed on its own before.
  EXPECT_EQ(kestrio::standin::control::peerTerminalCount(), 2u);
  test_support::pumpFor(1500ms);  // the shells write while no one shows them

  UiLog log;
  open();
  ASSERT_TRUE(openedTerminal(1));
  ASSERT_TRUE(test_support::pumpUntil([&] { return keys().size() == 2; }, 5s));
  EXPECT_EQ(keys(), (std::vector<std::string>{"123456789_1", "123456789_3"}));
  // The new window opens terminal 1 by itself, so only 3 is left to be restored.
  EXPECT_TRUE(log.contains(R"(call restore_terminal_sessions with args {"peer_id":"123456789","persistent_sessions":[3]})"));
  EXPECT_TRUE(shows(3, "LATER-3\n")) << page(3)->model().terminal.screenText();
  select(1);
  EXPECT_TRUE(shows(1, "LATER-1\n")) << page(1)->model().terminal.screenText();
  // The next id follows the highest one restored, 3 + 1, although 2 is free.
  EXPECT_EQ(tabs->nextTerminalId(), 4);
}

TEST_F(TerminalWindowTest, RestoreAddsOnlyMissingTerminalsInOrderAndRaisesTheNextId) {
  control::script("session_open_terminal", Answer{nullptr});
  open();
  engine::ManualClock clock;
  // Starts the call without waiting for its end, because the pauses between restored tabs run on
  // the manual clock, which only the test moves. The arguments are copied into the coroutine,
  // which may outlive them.
  auto restore = [&](const std::string& arguments) {
    engine::spawn([](desktop::TerminalTabPage* t, std::string a) -> QCoro::Task<> {
      co_await t->handleCall("restore_terminal_sessions", a, 0);
    }(tabs, arguments));
    test_support::pumpFor(20ms);
  };
  // Terminal 1 is already open and is skipped, and the rest is put in order: 3 comes at once and 5
  // after 300 ms.
  restore(R"({"peer_id":"123456789","persistent_sessions":[5,1,3]})");
  EXPECT_EQ(keys(), (std::vector<std::string>{"123456789_1", "123456789_3"}));
  clock.advance(299ms);
  EXPECT_EQ(keys().size(), 2u) << "restored tabs come 300 ms apart";
  clock.advance(1ms);
  EXPECT_TRUE(test_support::pumpUntil([&] { return keys().size() == 3; }));
  EXPECT_EQ(keys(), (std::vector<std::string>{"123456789_1", "123456789_3", "123456789_5"}));
  // The highest id in use is 5, so a new tab gets 6 and cannot clash with a restored one.
  tabs->addTabForCurrentPeer();
  EXPECT_EQ(keys().back(), "123456789_6");

  UiLog log;
  restore("not json");
  EXPECT_TRUE(log.contains("Error parsing JSON arguments in _restoreSessions: "));
  restore(R"({"peer_id":"987654321","persistent_sessions":[2]})");
  EXPECT_TRUE(log.contains("[TerminalTabPage] Skip restore: no seed tab for peer 987654321"));
  // Neither bad arguments nor a peer without a tab here may add anything: the tabs are still 1, 3,
  // 5 and 6.
  EXPECT_EQ(keys().size(), 4u);
}

TEST_F(TerminalWindowTest, TheTerminalKindOfSessionWindowIsTheTerminalTabPage) {
  control::script("session_open_terminal", Answer{nullptr});
  std::unique_ptr<QWidget> screen(main::StartupServices::defaults().sessionScreen(
      window(), {{"id", kPeer}, {"windowId", 0}}, "terminal"));
  // The search covers the widgets below the returned screen, so it does not matter how deep the
  // page sits in it.
  auto* made = screen->findChild<desktop::TerminalTabPage*>();
  ASSERT_NE(made, nullptr);
  EXPECT_NE(made->page("123456789_1"), nullptr);
}

TEST_F(TerminalWindowTest, TabKeysParseAtTheLastUnderscore) {
  UiLog log;
  // A peer id may hold underscores itself, so the split is at the last one: "a_b_2" is peer "a_b"
  // and terminal 2. An empty peer and an id that is not a number are refused, each with a log line
  // of its own.
  EXPECT_EQ(desktop::parseTerminalTabKey("a_b_2"), std::make_optional(std::make_pair(std::string("a_b"), int64_t(2))));
  EXPECT_FALSE(desktop::parseTerminalTabKey("_2"));
  EXPECT_TRUE(log.contains("[TerminalTabPage] Invalid tabKey format: _2"));
  EXPECT_FALSE(desktop::parseTerminalTabKey("peer_x"));
  EXPECT_TRUE(log.contains("[TerminalTabPage] Invalid terminalId in tabKey: peer_x"));
}

TEST_F(TerminalWindowTest, ActiveSessionIsTheSelectedTabsPeer) {
  control::script("session_open_terminal", Answer{nullptr});
  open();
  auto ask = [&](const std::string& peer) {
    std::optional<engine::EncodableValue> value = test_support::runTask(tabs->handleCall("active_session", peer, 0), 3s);
    // No reply, or a reply that is not a boolean, counts as a no.
    return value && value->asBool() && *value->asBool();
  };
  EXPECT_TRUE(ask(kPeer));
  EXPECT_FALSE(ask("987654321"));
  // This is the beginning of the open peer's id, so the ids must be compared whole and not by
  // prefix.
  EXPECT_FALSE(ask("123456"));
}

TEST_F(TerminalWindowTest, WindowKeysSwitchAndCloseTabs) {
  control::script("session_open_terminal", Answer{nullptr});
  open();
  const auto& controller = tabs->tabController();
  key(Qt::Key_W, Qt::ControlModifier);
  EXPECT_EQ(keys().size(), 1u) << "Ctrl+W with one tab is not handled";
  tabs->addTabForCurrentPeer();
  tabs->addTabForCurrentPeer();
  ASSERT_EQ(controller->state.get().selected, 2);
  struct Step {
    int key;
    Qt::KeyboardModifiers modifiers;
    int64_t selected;
  };
  // The selection starts at index 2. Alt with an arrow moves by one and stops at the first tab
  // without wrapping round. Ctrl with a digit picks by position, so Ctrl+3 gives index 2, and
  // Ctrl+9 changes nothing because there are only three tabs.
  const std::vector<Step> steps = {
      {Qt::Key_Left, Qt::AltModifier, 1},  {Qt::Key_Left, Qt::AltModifier, 0},  {Qt::Key_Left, Qt::AltModifier, 0},
      {Qt::Key_Right, Qt::AltModifier, 1}, {Qt::Key_3, Qt::ControlModifier, 2}, {Qt::Key_9, Qt::ControlModifier, 2},
      {Qt::Key_1, Qt::ControlModifier, 0},
  };
  for (const Step& step : steps) {
    key(step.key, step.modifiers);
    EXPECT_EQ(controller->state.get().selected, step.selected) << step.key;
  }
  key(Qt::Key_W, Qt::ControlModifier);
  EXPECT_TRUE(test_support::pumpUntil([&] { return keys().size() == 2; }));
}

TEST_F(TerminalWindowTest, SecondCloseOfAWaitingTabDoesNothing) {
  control::script("session_open_terminal", Answer{nullptr});
  open();
  tabs->addTabForCurrentPeer();
  // Both closes start before the loop gets to finish the first one. The second must notice that
  // and neither fail nor take the remaining tab.
  engine::spawn(tabs->closeTab("123456789_2"));
  engine::spawn(tabs->closeTab("123456789_2"));
  EXPECT_TRUE(test_support::pumpUntil([&] { return keys().size() == 1; }));
  EXPECT_EQ(keys(), std::vector<std::string>{"123456789_1"});
}

TEST_F(TerminalWindowTest, ClosingTwoTabsAsksOnceAndDecliningKeepsThem) {
  control::script("session_open_terminal", Answer{nullptr});
  models::initGlobalFFI(window());  // the confirmation goes through the window's own dialogs
  if (QWidget* view = window().view()) view->show();
  // Takes the place of the answer scripted in SetUp before the page is made, so the close below
  // asks first.
  control::script("main_get_local_option", Answer{"Y"});
  open();
  tabs->addTabForCurrentPeer();
  // Started and not awaited: the call ends only when the dialog is answered, which the test does
  // further down.
  auto answer = test_support::startTask(tabs->handleWindowCloseButton());
  auto dialogs = [] {
    int count = 0;
    for (QWidget* widget : QApplication::allWidgets()) {
      auto* label = qobject_cast<QLabel*>(widget);
      if (label && label->isVisible() && label->text().contains("Disconnect all devices?")) ++count;
    }
    return count;
  };
  ASSERT_TRUE(test_support::pumpUntil([&] { return dialogs() == 1; }, 3s));
  // The dialog's own Cancel: the nearest one around its text.
  QPushButton* cancel = nullptr;
  for (QWidget* widget : QApplication::allWidgets()) {
    auto* label = qobject_cast<QLabel*>(widget);
    if (!label || !label->isVisible() || !label->text().contains("Disconnect all devices?")) continue;
    // Climbs from the dialog's text and stops at the first ancestor that has a Cancel button, so
    // that a button of that name elsewhere in the window is not taken.
    for (QWidget* around = label->parentWidget(); around && !cancel; around = around->parentWidget()) {
      for (QPushButton* button : around->findChildren<QPushButton*>()) {
        bool match = button->isVisible() && button->text() == "Cancel";
        // The caption may be drawn by a label inside the button while the button's own text is
        // empty, so both are compared.
        for (QLabel* text : button->findChildren<QLabel*>()) match = match || (button->isVisible() && text->text() == "Cancel");
        if (match) cancel = button;
      }
    }
  }
  ASSERT_NE(cancel, nullptr);
  cancel->click();
  ASSERT_TRUE(test_support::pumpUntil([&] { return answer->value.has_value(); }, 2s));
  // False means that the window must not close, and the checks that follow make sure no terminal
  // or session was closed while the question was open.
  EXPECT_FALSE(*answer->value);
  EXPECT_EQ(keys().size(), 2u);
  EXPECT_TRUE(argsOf("session_close_terminal").empty());
  EXPECT_TRUE(argsOf("session_close").empty());
}

TEST_F(TerminalWindowTest, TabMenuSwitchKeepsTerminalsOnDisconnect) {
  control::script("session_open_terminal", Answer{nullptr});
  if (QWidget* view = window().view()) view->show();  // the menu stands over the window
  open();
  std::shared_ptr<models::FFI> session = page(1)->ffi();
  // Reads the option back through the core interface, so the test sees the stored state and not
  // only that the menu was clicked.
  auto persistent = [&] {
    return models::platformFFI(window()).ffiBind().sessionGetToggleOptionSync(session->sessionId, "terminal-persistent");
  };
  // The menu entry flips the option, so the click turns it on only if it was off before.
  ASSERT_FALSE(persistent());
  QAbstractButton* row = tabMenuRow("123456789_1", "Keep terminal sessions on disconnect");
  ASSERT_NE(row, nullptr);
  row->click();
  ASSERT_TRUE(test_support::pumpUntil([&] { return persistent(); }));
  EXPECT_EQ(argsOf("session_toggle_option").back(), nlohmann::json({uuidText(session->sessionId), "terminal-persistent"}));
}

TEST_F(TerminalWindowTest, TabMenuNewTabClearsTheToasts) {
  control::script("session_open_terminal", Answer{nullptr});
  if (QWidget* view = window().view()) view->show();
  open();
  common::showToast(window(), "a toast over the window");
  auto toasts = [&] {
    int count = 0;
    // Overlay entries may already be deleted, in which case their pointer is null. The condition
    // adds 1 for a live toast and 0 otherwise.
    for (const QPointer<QWidget>& entry : common::windowOverlay(window())->entries()) count += entry && entry->objectName() == "toast";
    return count;
  };
  ASSERT_EQ(toasts(), 1);
  QAbstractButton* row = tabMenuRow("123456789_1", "New tab");
  ASSERT_NE(row, nullptr);
  QTest::mouseClick(row, Qt::LeftButton);
  ASSERT_TRUE(test_support::pumpUntil([&] { return keys().size() == 2; }));
  EXPECT_EQ(toasts(), 0) << "the toast stays over the new tab";
}

TEST_F(TerminalWindowTest, AnAliasShowsAsTypedInTheTab) {
  control::script("session_open_terminal", Answer{nullptr});
  // Scripted before open(), since the first tab's label is made together with the page.
  control::script("main_get_peer_option_sync", Answer{"<h1>BIG</h1>"});
  open();
  EXPECT_EQ(tabs->tabController()->state.get().tabs[0].label, "<h1>BIG</h1> #1");
  desktop::TabChip* tab = chip("123456789_1");
  ASSERT_NE(tab, nullptr);
  QLabel* label = tab->labelView();
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(label->text().startsWith("<h1>BIG</h1>")) << label->text().toStdString();
  // With QLabel's default format, text that looks like markup is drawn as rich text. Plain text
  // shows the tags as they were typed.
  EXPECT_EQ(label->textFormat(), Qt::PlainText);
}

TEST_F(TerminalWindowTest, PagePaddingFontAndPalette) {
  struct Case {
    double height;
    std::optional<double> cell;
    QMargins padding;
  };
  // The height left over by whole rows is split between top and bottom: 505 holds 31 rows of 16,
  // which is 496, and half of the remaining 9 gives 4. Without a usable cell height, without any
  // height, or when not even one row fits, as with 10, the padding is 2.
  const std::vector<Case> cases = {
      {500, 16, QMargins(5, 2, 5, 2)}, {505, 16, QMargins(5, 4, 5, 4)},  {500, std::nullopt, QMargins(5, 2, 5, 2)},
      {500, 0, QMargins(5, 2, 5, 2)},  {0, 16, QMargins(5, 2, 5, 2)},    {10, 16, QMargins(5, 2, 5, 2)},
  };
  for (const Case& c : cases) EXPECT_EQ(desktop::terminalPadding(c.height, c.cell), c.padding) << c.height;

  control::script("session_open_terminal", Answer{nullptr});
  open();
  terminal::TerminalView* view = page(1)->view();
  const QStringList families = view->terminalFont().families();
  ASSERT_GE(families.size(), 3);
  EXPECT_EQ(families.mid(0, 3), (QStringList{"monospace", "Menlo", "Monaco"}));
  EXPECT_EQ(families.last(), "sans-serif");
  EXPECT_EQ(view->terminalFont().pixelSize(), 13);
  EXPECT_EQ(terminal::kPalette[1], 0xCD3131u);
  EXPECT_EQ(terminal::kPalette[15], 0xFFFFFFu);
  EXPECT_EQ(view->cursor().shape(), Qt::IBeamCursor);
  // Palette index 1 on the default background, as the emulator converts it.
  page(1)->model().terminal.resize(80, 24, 8, 16);
  page(1)->model().terminal.endFrame();
  page(1)->model().writeToTerminal("\x1b[31mR\x1b[0m");
  // Lines are counted from the oldest one in the scrollback, so the screen's first row has the
  // number of scrollback lines as its index.
  const terminal::TerminalCell cell = page(1)->model().terminal.cellAt(page(1)->model().terminal.scrollbackLines(), 0);
  EXPECT_EQ(cell.foreground, 0xCD3131u);
  EXPECT_EQ(cell.background, terminal::kBackground);
  // The next cell was never written, so it shows the default colour and that the red did not
  // spread.
  EXPECT_EQ(page(1)->model().terminal.cellAt(page(1)->model().terminal.scrollbackLines(), 1).foreground,
            terminal::kForeground);
}

TEST_F(TerminalWindowTest, ViewTakesTheFocusOnlyAfterItsFirstSize) {
  control::script("session_open_terminal", Answer{nullptr});
  // The page is made without open(), which would show it at once: the focus policy has to be read
  // before the view gets its first size.
  tabs = new desktop::TerminalTabPage(window(), {{"id", kPeer}, {"windowId", 0}});
  terminal::TerminalView* view = page(1)->view();
  EXPECT_EQ(view->focusPolicy(), Qt::NoFocus);
  tabs->resize(900, 500);
  tabs->show();
  tabs->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(tabs, 2000)) << "the window is not active: nothing can take the focus";
  ASSERT_TRUE(test_support::pumpUntil([&] { return view->focusPolicy() != Qt::NoFocus; }));
  EXPECT_TRUE(test_support::pumpUntil([&] { return view->hasFocus(); }))
      << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
  EXPECT_TRUE(page(1)->cellHeight().has_value());
}

TEST_F(TerminalWindowTest, RightClickCopiesTheSelectionOrPastes) {
  models::TerminalModel& model = openWithoutAShell();
  model.writeToTerminal("hello world");
  terminal::TerminalView* view = page(1)->view();
  const int line = model.terminal.scrollbackLines();
  QClipboard* clipboard = QApplication::clipboard();

  clipboard->clear();
  QTest::mouseClick(view, Qt::RightButton, Qt::NoModifier, QPoint(20, 10));
  // A wrongly sent paste would be recorded within this time; checking at once would prove nothing.
  test_support::pumpFor(50ms);
  EXPECT_TRUE(argsOf("session_send_terminal_input").empty()) << "an empty clipboard pastes nothing";

  // The end column is not part of the selection: columns 0 to 4 hold "hello".
  model.terminalController.setSelection({line, 0}, {line, 5});
  QTest::mouseClick(view, Qt::RightButton, Qt::NoModifier, QPoint(20, 10));
  EXPECT_EQ(clipboard->text(), "hello");
  EXPECT_FALSE(model.terminalController.hasSelection());
  test_support::pumpFor(50ms);
  EXPECT_TRUE(argsOf("session_send_terminal_input").empty()) << "copying pastes nothing";

  // The copy cleared the selection, so the same click now pastes what was copied.
  QTest::mouseClick(view, Qt::RightButton, Qt::NoModifier, QPoint(20, 10));
  ASSERT_TRUE(test_support::pumpUntil([] { return !argsOf("session_send_terminal_input").empty(); }));
  EXPECT_EQ(argsOf("session_send_terminal_input")[0][2], "hello");

  // The click as the window delivers it: the page's overlay lets it through to the view.
  clipboard->clear();
  model.terminalController.setSelection({line, 6}, {line, 11});
  QWindow* handle = view->window()->windowHandle();
  ASSERT_NE(handle, nullptr);
  // A click sent to the window takes window coordinates, so the point is mapped from the view
  // through the screen. Qt then chooses the widget at that place, whereas the clicks above name
  // the view directly.
  QTest::mouseClick(handle, Qt::RightButton, Qt::NoModifier, handle->mapFromGlobal(view->mapToGlobal(QPoint(20, 10))));
  test_support::pumpFor(20ms);
  EXPECT_EQ(clipboard->text(), "world");
}

}  // namespace
