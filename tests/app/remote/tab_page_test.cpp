// The remote window's tab page: its lists, chips, tab menu, labels and what its close button does.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include <algorithm>

#include "common/connection_text.h"
#include "models/global_ffi.h"
#include "common/overlay_host.h"
#include "common/session_tab_page.h"
#include "common/shared_state.h"
#include "common/widgets/dialog/conn_end_audit_dialog.h"
#include "desktop/pages/remote_page.h"
#include "desktop/pages/remote_tab_chip.h"
#include "desktop/pages/remote_tab_page.h"
#include "desktop/widgets/desktop_tab.h"
#include "desktop/widgets/right_menu.h"
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "engine/plugins/plugin_channels.h"
#include "libkestrio/simulated_peer.h"
#include "models/cached_peer_data.h"
#include "models/ffi_model.h"
#include "models/image_model.h"
#include "models/model.h"
#include "models/peer_info.h"
#include "utils/multi_window_manager.h"
#include "remote_window_fixture.h"

using namespace session_test;
using kestrio::standin::Answer;

namespace {

// Tests of the tab page with small, slow pictures and local options that read as empty. The
// helpers drive the page the way its surroundings do: ask() makes a call from another window,
// press() clicks on a chip, and the menu helpers read or close what opened. Most tests call
// connected() first, because the tab menu stays shut until the connection kind is known.
class TabPageTest : public RemoteWindowTest {
 protected:
  void SetUp() override {
    RemoteWindowTest::SetUp();
    control::script("main_get_local_option", Answer{""});
    // Small pictures at a low rate: a stream of full-size ones would hold the loop up and race the bounded waits.
    kestrio::standin::control::simulatePeer({.framesPerSecond = 2, .width = 64, .height = 32});
    if (QWidget* view = window().view()) view->show();  // the window's own dialogs stand over it
  }
  // Runs the page's call handler to its end, for at most three seconds, as if window 0 had asked.
  // A timeout, a null answer and one that is not text all come back as an empty string, so callers
  // read empty as no answer.
  std::string ask(const std::string& method, const std::string& argument = "") {
    std::optional<engine::EncodableValue> answer = test_support::runTask(page->handleCall(method, argument, 0), 3s);
    return answer && answer->asString() ? *answer->asString() : std::string();
  }
  // Until the tab's session has its peer info and connection kind.
  std::shared_ptr<models::FFI> connected(const std::string& peer) {
    desktop::RemotePage* remote = page->page(peer);
    // EXPECT is used because ASSERT works only in functions that return void. The null returned
    // here is what callers assert on; a timeout below records a failure but still returns the
    // session.
    EXPECT_NE(remote, nullptr);
    if (!remote) return nullptr;
    EXPECT_TRUE(test_support::pumpUntil([&] {
      // The visible icon is part of the wait, as the chip shows it only when the kind is known.
      // chip() is tested for null before it is used, since the tab bar may not have built it yet.
      return remote->ffi()->ffiModel->pi->infoReceived.get() &&
             shared_state::ConnectionTypeState::find(window(), peer).isValid() && chip(peer) &&
             chip(peer)->connectionIcon()->isVisible();
    }, 5s));
    return remote->ffi();
  }
  // Gives null when no tab has this key. Tests ask again each time instead of keeping the pointer,
  // so that a chip replaced in between does no harm.
  desktop::RemoteTabChip* chip(const std::string& peer) {
    for (desktop::RemoteTabChip* c : page->findChildren<desktop::RemoteTabChip*>()) {
      if (c->key() == peer) return c;
    }
    return nullptr;
  }
  // button is the one that causes the event and buttons is the set held down at that moment.
  // Passing right and left together with the default button therefore means a secondary press
  // while the primary button is already down.
  void press(QWidget* target, Qt::MouseButtons buttons, Qt::MouseButton button = Qt::RightButton) {
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QMouseEvent event(QEvent::MouseButtonPress, at, target->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
  }
  // The texts of the open tab menu, none when no menu is open.
  std::vector<std::string> menuTexts() {
    std::vector<std::string> texts;
    std::vector<QWidget*> menus = tabbar_widget::openMenus(window());
    if (menus.empty()) return texts;
    // The last open menu is the one read, and its labels come in the order they were added, so the
    // result can be compared with a list of entries in order.
    for (QLabel* label : menus.back()->findChildren<QLabel*>()) texts.push_back(label->text().toStdString());
    return texts;
  }
  QLabel* menuItem(const std::string& text) {
    std::vector<QWidget*> menus = tabbar_widget::openMenus(window());
    if (menus.empty()) return nullptr;
    for (QLabel* label : menus.back()->findChildren<QLabel*>()) {
      // The text has to match in full, and the result is the label inside the entry, not the
      // entry's button.
      if (label->text().toStdString() == text) return label;
    }
    return nullptr;
  }
  void closeMenus() {
    for (QWidget* menu : tabbar_widget::openMenus(window())) {
      // The overlay host holds the menu's parent, so that is what gets removed. The short run of
      // the loop afterwards keeps the next reading from finding the old menu.
      if (auto host = common::windowOverlay(window())) host->remove(menu->parentWidget());
    }
    test_support::pumpFor(20ms);
  }
};

TEST_F(TabPageTest, ListsFollowTheTabOrder) {
  open({{"windowId", 1}, {"id", "A"}});
  add("B");
  const std::string a = uuidText(page->page("A")->sessionId());
  const std::string b = uuidText(page->page("B")->sessionId());
  // A comma stands between a peer and its session id and a semicolon between tabs, with none at
  // the end.
  EXPECT_EQ(ask("get_session_id_list"), "A," + a + ";B," + b);
  EXPECT_EQ(ask("get_remote_list"), "A,B");
}

TEST_F(TabPageTest, CachedSessionDataIsGivenOnlyForATabOfTheWindow) {
  open({{"windowId", 1}, {"id", "A"}});
  add("B");
  struct Case {
    const char* argument;
    bool answered;
    std::vector<std::string> tabsAfter;
  };
  // The cases share one window and run in this order, so each tabsAfter also depends on the cases
  // before it. The one that closes B has to be last.
  const std::vector<Case> cases = {
      {R"({"id":"Z","close":true})", false, {"A", "B"}},  // no such tab: none, and nothing is closed
      {"not json", false, {"A", "B"}},
      {R"({"id":"B","close":false})", true, {"A", "B"}},
      {R"({"id":"B","close":true})", true, {"A"}},  // the tab moves to the asking window
  };
  for (const Case& c : cases) {
    const std::string answer = ask("get_cached_session_data", c.argument);
    EXPECT_EQ(!answer.empty(), c.answered) << c.argument;
    // The answer must be readable as cached peer data, not merely be non-empty.
    if (c.answered) EXPECT_TRUE(models::CachedPeerData::fromString(answer).has_value()) << answer;
    auto keys = [&] {
      std::vector<std::string> shown;
      for (const auto& tab : desktop::windowTabController(window())->state.get().tabs) shown.push_back(tab.key);
      return shown;
    };
    // Where nothing should close, the expected tabs are already there and the wait below would end
    // at once. Running the loop first gives a mistaken close time to happen.
    test_support::pumpFor(20ms);
    EXPECT_TRUE(test_support::pumpUntil([&] { return keys() == c.tabsAfter; })) << c.argument;
    // Repeated as a plain comparison so that a failure prints the tabs that were actually there.
    EXPECT_EQ(keys(), c.tabsAfter) << c.argument;
  }
}

TEST_F(TabPageTest, TheMenuFollowsPermissionsPlatformAndViewOnly) {
  open({{"windowId", 1}, {"id", "A"}});
  std::shared_ptr<models::FFI> session = connected("A");
  ASSERT_TRUE(session);
  struct Case {
    std::string platform;
    bool sas;
    models::PermissionMap permissions;
    bool viewOnly;
    std::vector<std::string> entries;
  };
  const std::vector<std::string> tail = {"Copy Fingerprint", "Close"};
  // Takes the leading entries by value and appends the two that end every menu, so a case lists
  // only what varies.
  auto with = [&](std::vector<std::string> head) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  // A permission that is not named counts as granted, so an empty map still offers the restart.
  // Ctrl + Alt + Del appears on Linux even with sas off, while Windows needs it on. Being
  // view-only or lacking the keyboard permission removes both insert entries: the seventh case has
  // sas on and still shows neither. Android offers no restart.
  const std::vector<Case> cases = {
      {"Mac OS", false, {}, false, with({"Hide Toolbar", "Restart remote device", "Insert Lock"})},
      {"Mac OS", false, {{"restart", false}}, false, with({"Hide Toolbar", "Insert Lock"})},
      {"Windows", false, {{"restart", true}}, false, with({"Hide Toolbar", "Restart remote device", "Insert Lock"})},
      {"Windows", true, {}, false,
       with({"Hide Toolbar", "Restart remote device", "Insert Lock", "Insert Ctrl + Alt + Del"})},
      {"Linux", false, {}, false,
       with({"Hide Toolbar", "Restart remote device", "Insert Lock", "Insert Ctrl + Alt + Del"})},
      {"Linux", false, {}, true, with({"Hide Toolbar", "Restart remote device"})},
      {"Linux", true, {{"keyboard", false}}, false, with({"Hide Toolbar", "Restart remote device"})},
      {"Android", true, {}, false, with({"Hide Toolbar", "Insert Lock", "Insert Ctrl + Alt + Del"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.platform + (c.viewOnly ? " view-only" : ""));
    // The state is written straight into the model before the press, because the menu takes its
    // entries from the model when it opens.
    session->ffiModel->pi->platform = c.platform;
    session->ffiModel->pi->sasEnabled = c.sas;
    session->ffiModel->setPermissions(c.permissions);
    session->ffiModel->_viewOnly = c.viewOnly;
    press(chip("A"), Qt::RightButton);
    EXPECT_EQ(menuTexts(), c.entries);
    closeMenus();
  }
}

// A closed tab's session ends on later turns; a tab of the same peer opened meanwhile keeps its session and
// the peer's states, which its page and chip hold on to.
TEST_F(TabPageTest, ATabReopenedWhileTheClosedOneEndsKeepsItsSessionAndStates) {
  open({{"windowId", 1}, {"id", "A"}});
  // This reference keeps the first session's object alive after its page is gone, so that its end
  // can be observed.
  std::shared_ptr<models::FFI> first = connected("A");
  ASSERT_TRUE(first);
  page->tabController()->closeBy("A");
  // The deletion is forced before the same peer is added again, so that the end of the first
  // session overlaps the start of the second.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the closed page goes, its end begins
  add("A");
  std::shared_ptr<models::FFI> second = connected("A");
  ASSERT_TRUE(second);
  ASSERT_NE(second, first);
  // Both conditions are needed: the end is complete only when the session is marked closed and its
  // id has been emptied.
  ASSERT_TRUE(test_support::pumpUntil([&] { return first->closed && first->id.empty(); }, 3s))
      << "the closed tab's session ends";
  test_support::pumpFor(50ms);  // the end's last steps follow the session's close
  // Sessions are registered under the peer's id, which both tabs share, so the end of the first
  // must not remove the entry that now belongs to the second.
  EXPECT_EQ(window().registry().find<models::FFI>("A"), second);
  // These states are kept by peer as well. Unregistering them for the closed tab would take them
  // from the open one.
  EXPECT_TRUE(shared_state::UnreadChatCountState.isRegistered(window(), "A"));
  EXPECT_TRUE(shared_state::FingerprintState.isRegistered(window(), "A"));
  ASSERT_NE(chip("A"), nullptr);
  // Painting at once makes the badge use its state now, within the test, instead of on some later
  // turn.
  chip("A")->badge()->repaint();
}

TEST_F(TabPageTest, OnlyASecondaryMousePressOnAKnownConnectionOpensTheMenu) {
  open({{"windowId", 1}, {"id", "A"}});
  ASSERT_TRUE(connected("A"));
  // The secondary button causes this event while the primary one is held, and that combination
  // opens nothing.
  press(chip("A"), Qt::RightButton | Qt::LeftButton);
  EXPECT_TRUE(menuTexts().empty()) << "both buttons";
  press(chip("A"), Qt::LeftButton, Qt::LeftButton);
  EXPECT_TRUE(menuTexts().empty()) << "the primary button";
  // An invalid stream type makes the whole connection kind unknown again, although the tab stays
  // connected.
  shared_state::ConnectionTypeState::find(window(), "A").streamType.set(shared_state::kInvalidValueStr);
  test_support::pumpFor(20ms);
  EXPECT_FALSE(chip("A")->connectionIcon()->isVisible()) << "no icon until the kind is known";
  press(chip("A"), Qt::RightButton);
  EXPECT_TRUE(menuTexts().empty()) << "the connection kind is not known";
}

TEST_F(TabPageTest, MoveTabToNewWindowIsSecondWithTwoTabsAndAsksTheMainWindow) {
  open({{"windowId", 7}, {"id", "A"}});
  ASSERT_TRUE(connected("A"));
  press(chip("A"), Qt::RightButton);
  const std::vector<std::string> one = menuTexts();
  // With a single tab the entry is left out.
  EXPECT_EQ(std::count(one.begin(), one.end(), "Move tab to new window"), 0);
  closeMenus();

  add("B");
  ASSERT_TRUE(connected("B"));
  // What the window's multi-window plug-in is asked to deliver, answered with none.
  auto asked = std::make_shared<std::vector<std::string>>();
  // Installed after both tabs are connected, so that it mostly sees what the menu causes. Nothing
  // here removes the handler when the test ends, so it holds the list by shared pointer and not by
  // reference.
  engine::MethodChannel(window().messenger().host(), engine::channels::kInterWindow)
      .setMethodCallHandler([asked](const engine::MethodCall& call, engine::MethodResult result) {
        const engine::EncodableValue* target = call.arguments.find("targetWindowId");
        const engine::EncodableValue* method = call.arguments.find("method");
        const engine::EncodableValue* argument = call.arguments.find("arguments");
        // Each call is noted as target window, method and argument with blanks between them; -1 or
        // a question mark stands for a missing part.
        asked->push_back(std::to_string(target && target->asInt() ? *target->asInt() : -1) + " " +
                         (method && method->asString() ? *method->asString() : "?") + " " +
                         (argument && argument->asString() ? *argument->asString() : "?"));
        // The call has to be answered, even with null, because the menu waits for the answer
        // before it closes.
        result.success(engine::EncodableValue());
      });
  press(chip("B"), Qt::RightButton);
  const std::vector<std::string> two = menuTexts();
  ASSERT_GE(two.size(), 2u);
  EXPECT_EQ(two[1], "Move tab to new window");
  QLabel* item = menuItem("Move tab to new window");
  ASSERT_NE(item, nullptr);
  QAbstractButton* button = nullptr;
  // The label does not react to clicks itself, so the loop climbs from it to the nearest enclosing
  // button and stops at the top of the widget tree if there is none.
  for (QWidget* w = item; w && !button; w = w->parentWidget()) button = qobject_cast<QAbstractButton*>(w);
  ASSERT_NE(button, nullptr);
  button->click();
  // The main window is also told that this window shows (the second tab raised it), maybe only now.
  auto moves = [&] {
    std::vector<std::string> found;
    for (const std::string& call : *asked) {
      // rfind with position 0 is a test for a prefix. It picks out the move requests to window 0
      // and passes over other messages to it.
      if (call.rfind("0 move_tab_to_new_window ", 0) == 0) found.push_back(call);
    }
    return found;
  };
  ASSERT_TRUE(test_support::pumpUntil([&] { return !moves().empty(); }, 3s)) << "the main window was not asked";
  // The argument joins this window's id, the peer, its session id and the kind of session with
  // commas, which is why the page was opened with the distinctive window id 7.
  EXPECT_EQ(moves(), std::vector<std::string>{"0 move_tab_to_new_window 7,B," +
                                              uuidText(page->page("B")->sessionId()) + ",RemoteDesktop"});
  EXPECT_TRUE(test_support::pumpUntil([&] { return menuTexts().empty(); }, 2s)) << "the menu closes after the answer";
}

TEST_F(TabPageTest, TheChipTellsTheConnectionKindAndFingerprint) {
  open({{"windowId", 1}, {"id", "A"}});
  ASSERT_TRUE(connected("A"));
  // Both references are taken once; the cases change the values behind them, and the chip is
  // expected to follow without being rebuilt.
  shared_state::ConnectionType& type = shared_state::ConnectionTypeState::find(window(), "A");
  engine::Observable<std::string>& fingerprint = shared_state::FingerprintState.find(window(), "A");
  const std::string forty(40, 'f');
  const std::string fortyOne = std::string(39, 'a') + "bc";
  struct Case {
    bool secure, direct;
    std::string stream, fingerprint, tooltip;
  };
  // A stream type of Relay is worded as TCP, and an empty one leaves the brackets out altogether.
  // An empty fingerprint reads N/A, and one of forty characters still fits on a single line.
  const std::vector<Case> cases = {
      {true, false, "Relay", "", "Relayed and encrypted connection (TCP)\nFingerprint:\nN/A"},
      {true, true, "TCP", forty, "Direct and encrypted connection (TCP)\nFingerprint:\n" + forty},
      {false, true, "", fortyOne, "Direct and unencrypted connection\nFingerprint:\n" + std::string(39, 'a') + "\nc"},
      {false, false, "UDP", "ab", "Relayed and unencrypted connection (UDP)\nFingerprint:\nab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tooltip);
    type.setSecure(c.secure);
    type.setDirect(c.direct);
    type.setStreamType(c.stream);
    fingerprint.set(c.fingerprint);
    // The values are observables, so the chip gets a moment to take up the changes before its
    // texts are read.
    test_support::pumpFor(10ms);
    EXPECT_EQ(chip("A")->tooltipText().toStdString(), c.tooltip);
    EXPECT_EQ(chip("A")->connectionIcon()->toolTip().toStdString(), c.tooltip) << "the icon shows it on hover";
  }
  shared_state::UnreadChatCountState.find(window(), "A").set(3);
  test_support::pumpFor(10ms);
  EXPECT_TRUE(chip("A")->badge()->isVisible());
  // A count of zero hides the badge again, so it is not left showing a 0.
  shared_state::UnreadChatCountState.find(window(), "A").set(0);
  test_support::pumpFor(10ms);
  EXPECT_FALSE(chip("A")->badge()->isVisible());
}

TEST_F(TabPageTest, CopyingAFingerprint) {
  // A known text in the clipboard makes it visible whether the empty fingerprint overwrote
  // anything.
  QGuiApplication::clipboard()->setText("before");
  open({{"windowId", 1}, {"id", "A"}});
  common::onCopyFingerprint(window(), "");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "before") << "an empty fingerprint leaves the clipboard";
  // Toasts are recognised by object name among all widgets of the application, and part of the
  // label's text is enough, so a caller need not know the full wording.
  auto toastWith = [&](const QString& text) {
    for (QWidget* toast : QApplication::allWidgets()) {
      if (toast->objectName() != "toast") continue;
      for (QLabel* label : toast->findChildren<QLabel*>()) {
        if (label->text().contains(text)) return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(test_support::pumpUntil([&] { return toastWith("no fingerprints"); }, 1s));
  common::onCopyFingerprint(window(), "5a:1e");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "5a:1e");
  EXPECT_TRUE(test_support::pumpUntil([&] { return toastWith("5a:1e\nCopied"); }, 1s));
}

TEST_F(TabPageTest, LabelsGainTheHostNameUnlessTheyHoldIt) {
  struct Case {
    std::string stored, alias, label;
  };
  // The label starts from the alias, or from the id when the alias is empty, and gains @ and the
  // host name. It stays as it is when it already holds the host name in any case, as "my OFFICE
  // pc" does for Office, or when the stored data has no usable host name.
  const std::vector<Case> cases = {
      {R"({"info":{"hostname":"office"}})", "", "123@office"},
      {R"({"info":{"hostname":"Office"}})", "my OFFICE pc", "my OFFICE pc"},
      {R"({"info":{"hostname":"office"}})", "home", "home@office"},
      {R"({"info":{"hostname":""}})", "", "123"},
      {R"({"info":{}})", "", "123"},
      {"not json", "", "123"},
      {"", "alias", "alias"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored + " / " + c.alias);
    control::script("main_get_peer_sync", Answer{c.stored});
    EXPECT_EQ(common::getDesktopTabLabel(window(), "123", c.alias), c.label);
  }
}

TEST_F(TabPageTest, TheCallLogMasksPasswordsAndTokens) {
  // The password holds an escaped quote, so its value does not end at the first quote character
  // after it begins.
  const std::string line = desktop::callLogLine(
      "new_remote_desktop", R"({"id":"1","password":"s3cr\"et","connToken":"tok","x":"password"})", 4);
  EXPECT_EQ(line.find("s3cr"), std::string::npos);
  // The search is case-sensitive: the key connToken, with its capital T, does not match, so only
  // the token's value could.
  EXPECT_EQ(line.find("tok"), std::string::npos);
  EXPECT_NE(line.find(R"("password":"***")"), std::string::npos);
  EXPECT_NE(line.find(R"("x":"password")"), std::string::npos) << "only values of those keys are masked";
  // Finding the text at position 0 means that the line starts with it.
  EXPECT_EQ(line.rfind("[Remote Page] call new_remote_desktop with args ", 0), 0u);
  EXPECT_NE(line.find(" from window 4"), std::string::npos);
  const std::string longSecret(200'000, 'z');  // deep enough to overflow a backtracking matcher's stack
  const std::string longLine = desktop::callLogLine(
      "new_remote_desktop", R"({"id":"1","password":")" + longSecret + R"(","connToken":")" + longSecret + "\"}", 4);
  EXPECT_EQ(longLine.find("zzz"), std::string::npos) << "long secrets are masked too";
}

// Another window asks the page to show a tab; the page goes while the window manager has not answered.
TEST_F(TabPageTest, APageClosedWhileACallToItWaitsAnswersNone) {
  open({{"windowId", 7}, {"id", "A"}});
  auto held = std::make_shared<std::vector<engine::MethodResult>>();
  // The handler only stores the result objects and answers none of them, which leaves the page's
  // own call, and with it the caller's, waiting.
  engine::MethodChannel(window().messenger().host(), engine::channels::kMultiWindow)
      .setMethodCallHandler([held](const engine::MethodCall&, engine::MethodResult result) { held->push_back(result); });
  auto reply = std::make_shared<std::optional<engine::MethodReply>>();
  engine::MethodChannel(window().messenger().host(), engine::channels::kInterWindow)
      .invokeMethod("active_session", engine::makeMap({{"fromWindowId", 3}, {"arguments", "A"}}),
                    [reply](engine::MethodReply answer) { *reply = answer; });
  ASSERT_TRUE(test_support::pumpUntil([&] { return !held->empty(); }, 3s)) << "the page did not ask for its window";
  // The caller must not have an answer while the page is still waiting for the window manager.
  EXPECT_FALSE(reply->has_value());
  delete page;
  // Cleared by hand, since TearDown deletes page again and does nothing for null.
  page = nullptr;
  // Later calls on this channel are answered at once, so that nothing new can get stuck behind the
  // held ones.
  engine::MethodChannel(window().messenger().host(), engine::channels::kMultiWindow)
      .setMethodCallHandler([](const engine::MethodCall&, engine::MethodResult result) { result.success(); });
  // The list is moved out before it is walked, because answering can resume code that makes
  // further calls, and the loop should run over a list that stays fixed.
  const std::vector<engine::MethodResult> waiting = std::move(*held);
  for (const engine::MethodResult& result : waiting) result.success();
  ASSERT_TRUE(test_support::pumpUntil([&] { return reply->has_value(); }, 3s)) << "the caller got no answer";
  // The call itself succeeds and its value is null: the caller sees neither an error nor a result
  // of the deleted page.
  EXPECT_TRUE((*reply)->ok());
  EXPECT_TRUE((*reply)->value.isNull()) << "none, not the gone page's answer";

  // A call after the page went finds no handler of it.
  reply->reset();
  engine::MethodChannel(window().messenger().host(), engine::channels::kInterWindow)
      .invokeMethod("get_remote_list", engine::makeMap({{"fromWindowId", 3}, {"arguments", ""}}),
                    [reply](engine::MethodReply answer) { *reply = answer; });
  ASSERT_TRUE(test_support::pumpUntil([&] { return reply->has_value(); }, 3s));
  EXPECT_TRUE((*reply)->value.isNull());
}

// Tests of the close button's handler, which may stop to ask the user. closeAsked() only starts
// it, so a test can look at the dialog and press a button while the handler waits, then read the
// answer: true lets the window close and false keeps it.
class CloseButtonTest : public TabPageTest {
 protected:
  // The close handler's run: its answer is none while it still waits.
  std::shared_ptr<test_support::TaskState<bool>> closeAsked() { return test_support::startTask(page->handleWindowCloseButton()); }
  QWidget* dialogWith(const QString& text) {
    for (QWidget* widget : QApplication::allWidgets()) {
      auto* label = qobject_cast<QLabel*>(widget);
      // Returns the label that holds the text, not the dialog around it. Invisible labels do not
      // count, so null means that no such question is on the screen.
      if (label && label->isVisible() && label->text().contains(text)) return label;
    }
    return nullptr;
  }
  void pressButton(const QString& text) {
    for (QWidget* widget : QApplication::allWidgets()) {
      auto* button = qobject_cast<QPushButton*>(widget);
      if (!button || !button->isVisible()) continue;
      bool match = button->text() == text;
      // A button may show its text through a label inside it, so both places are compared.
      for (QLabel* label : button->findChildren<QLabel*>()) match = match || label->text() == text;
      if (match) {
        button->click();
        // The search ends right after the click, which may destroy the dialog's widgets; the rest
        // of the list could then hold dangling pointers.
        return;
      }
    }
    ADD_FAILURE() << "no button " << text.toStdString();
  }
  void withAudit() {
    // Together these answers bring up the audit question: the option is on, the session has an
    // audit server and a record id, and no note has been written yet.
    control::script("main_get_local_option", Answer{"Y"});
    control::script("session_get_audit_server_sync", Answer{"https://audit.example"});
    control::script("session_get_audit_guid", Answer{"guid-1"});
    control::script("session_get_last_audit_note", Answer{""});
    control::script("will_session_close_close_session", Answer{true});
  }
};

TEST_F(CloseButtonTest, AWindowWithoutTabsClosesAtOnce) {
  // Without an id the page opens with no tab.
  open({{"windowId", 1}});
  auto answer = closeAsked();
  ASSERT_TRUE(test_support::pumpUntil([&] { return answer->value.has_value(); }, 2s));
  EXPECT_TRUE(*answer->value);
}

TEST_F(CloseButtonTest, OneTabAsksOnlyTheAuditQuestion) {
  open({{"windowId", 1}, {"id", "A"}});
  ASSERT_TRUE(connected("A"));
  auto plain = closeAsked();
  ASSERT_TRUE(test_support::pumpUntil([&] { return plain->value.has_value(); }, 10s)) << "no audit server: no question";
  EXPECT_TRUE(*plain->value);
  // The handler has closed the tab itself before answering true.
  EXPECT_EQ(page->tabController()->length(), 0);

  add("B");
  ASSERT_TRUE(connected("B"));
  withAudit();
  // The scripted answers stay in force, so the second round further down meets the same question
  // with the same tab.
  auto kept = closeAsked();
  ASSERT_TRUE(test_support::pumpUntil([&] { return dialogWith("Are you sure to close the connection?"); }, 10s));
  EXPECT_EQ(dialogWith("Disconnect all devices?"), nullptr) << "no confirmation with one tab";
  pressButton("Cancel");
  ASSERT_TRUE(test_support::pumpUntil([&] { return kept->value.has_value(); }, 10s));
  EXPECT_FALSE(*kept->value) << "cancelled: the window stays";
  // Cancelling keeps the tab as well as the window.
  EXPECT_EQ(page->tabController()->length(), 1);

  auto closed = closeAsked();
  ASSERT_TRUE(test_support::pumpUntil([&] { return dialogWith("Are you sure to close the connection?"); }, 10s));
  pressButton("OK");
  ASSERT_TRUE(test_support::pumpUntil([&] { return closed->value.has_value(); }, 10s));
  EXPECT_TRUE(*closed->value);
  EXPECT_EQ(page->tabController()->length(), 0);
  // Other options (the toolbar's place) may be stored around it.
  const std::vector<nlohmann::json> stored = argsOf("main_set_local_option");
  EXPECT_TRUE(std::any_of(stored.begin(), stored.end(), [](const nlohmann::json& args) { return args[0] == "allow-ask-for-note"; }))
      << "OK stores the remembered choice";
}

TEST_F(CloseButtonTest, SeveralTabsAskForConfirmationOnlyWithTheOption) {
  models::initGlobalFFI(window());  // the window's own dialogs go through it
  open({{"windowId", 1}, {"id", "A"}});
  add("B");
  // With the option off, two tabs are closed just as a single one is, without a dialog.
  control::script("main_get_local_option", Answer{"N"});
  auto unasked = closeAsked();
  ASSERT_TRUE(test_support::pumpUntil([&] { return unasked->value.has_value(); }, 2s));
  EXPECT_TRUE(*unasked->value);
  EXPECT_EQ(page->tabController()->length(), 0);

  // The window's page remains usable after its tabs were closed, so the second half fills it
  // again.
  add("A");
  add("B");
  control::script("main_get_local_option", Answer{"Y"});
  auto asked = closeAsked();
  ASSERT_TRUE(test_support::pumpUntil([&] { return dialogWith("Disconnect all devices?"); }, 3s));
  // While the question is open there is no answer and no tab has been closed, so cancelling has
  // nothing to undo.
  EXPECT_FALSE(asked->value.has_value());
  EXPECT_EQ(page->tabController()->length(), 2);
  pressButton("Cancel");
  ASSERT_TRUE(test_support::pumpUntil([&] { return asked->value.has_value(); }, 2s));
  EXPECT_FALSE(*asked->value);
  EXPECT_EQ(page->tabController()->length(), 2);
}

// The windows of every session kind ask before closing their one tab: the note is looked up for the session
// of any session page, not only of a remote desktop's.
TEST_F(CloseButtonTest, TheNoteIsLookedUpForTheSessionOfAnySessionPage) {
  // The smallest page that offers a session without being a remote desktop page: a widget that
  // also implements the session interface.
  struct CameraPage : QWidget, desktop::SessionTabPage {
    std::shared_ptr<models::FFI> session;
    std::shared_ptr<models::FFI> ffi() const override { return session; }
  };
  auto* camera = new CameraPage;
  camera->session = newSession();
  auto controller = desktop::makeWindowTabController(window(), desktop::DesktopTabType::viewCamera);
  controller->add({.key = "C", .label = "C", .page = camera});
  control::script("main_get_local_option", Answer{"Y"});
  control::script("session_get_audit_server_sync", Answer{""});
  UiLog log;
  // False means that the close was not cancelled, so the window may go on closing.
  EXPECT_EQ(test_support::runTask(dialog::desktopTryShowTabAuditDialogCloseCancelled("C", controller), 3s), false)
      << "no audit server: nothing to ask";
  EXPECT_FALSE(log.contains("Failed to show audit dialog"));
  const std::vector<nlohmann::json> asked = argsOf("session_get_audit_server_sync");
  ASSERT_FALSE(asked.empty());
  // The recorded call has to name the camera page's own session, which shows that the lookup found
  // it through the interface.
  EXPECT_EQ(asked.back()[0], uuidText(camera->session->sessionId));

  EXPECT_EQ(test_support::runTask(dialog::desktopTryShowTabAuditDialogCloseCancelled("missing", controller), 3s), false);
  // An unknown tab also yields false, so the logged line is what tells this failure from the case
  // with nothing to ask.
  EXPECT_TRUE(log.contains("Failed to show audit dialog: no session tab for missing"));
  controller->clear();
}

TEST_F(CloseButtonTest, TheCloseLoopEndsTheWindowUnlessATabReturns) {
  // The window's multi-window calls, answered with none.
  auto closes = std::make_shared<int>(0);
  engine::MethodChannel(window().messenger().host(), engine::channels::kMultiWindow)
      .setMethodCallHandler([closes](const engine::MethodCall& call, engine::MethodResult result) {
        // Only close requests are counted, but each call is answered so that none is left waiting.
        if (call.method == "close") ++*closes;
        result.success(engine::EncodableValue());
      });
  open({{"windowId", 1}, {"id", "A"}});
  page->tabController()->closeBy("A");
  add("B");
  // Much longer than the 100 ms of the loop, so a close request that was merely late would be
  // counted too.
  test_support::pumpFor(2500ms);
  EXPECT_EQ(*closes, 0) << "a tab came back within 100 ms";
  EXPECT_EQ(page->tabController()->length(), 1);

  page->tabController()->closeBy("B");
  // Two requests show that the window is asked repeatedly, not just once, while it has no tabs.
  EXPECT_TRUE(test_support::pumpUntil([&] { return *closes >= 2; }, 3s)) << "the window is asked to close, again";
}

}  // namespace

namespace {

// The tab's page shows the "Connecting..." box.
bool showsConnecting(desktop::RemotePage* remote) {
  // Searches the labels below the page without regard to visibility, so a box that is only hidden
  // still counts as shown.
  for (QLabel* label : remote->findChildren<QLabel*>()) {
    if (label->text().contains("Connecting...")) return true;
  }
  return false;
}

// The parameter is the number of tabs to open; it must not exceed the three peers named in the
// test.
class TabFirstFrameTest : public TabPageTest, public ::testing::WithParamInterface<int> {};

TEST_P(TabFirstFrameTest, EveryTabLosesConnectingOnItsFirstFrame) {
  const std::vector<std::string> peers = {"A", "B", "C"};
  kestrio::standin::control::simulatePeer({.framesPerSecond = 30});  // pictures of full size, as a person sees them
  open({{"windowId", 1}, {"id", peers[0]}});
  for (int i = 1; i < GetParam(); ++i) {
    // A tab is added only after the one before it has a picture. With three tabs the test waits
    // for A, adds B, waits for B and adds C, whose picture is awaited in the second loop.
    ASSERT_TRUE(test_support::pumpUntil([&] { return page->page(peers[i - 1])->ffi()->imageModel->image().has_value(); }, 5s));
    add(peers[i]);
  }
  for (int i = 0; i < GetParam(); ++i) {
    desktop::RemotePage* remote = page->page(peers[i]);
    ASSERT_NE(remote, nullptr) << peers[i];
    page->tabController()->jumpToByKey(peers[i]);  // a tab first shown after its first frame
    EXPECT_TRUE(test_support::pumpUntil([&] { return remote->ffi()->imageModel->image().has_value(); }, 5s))
        << "tab " << peers[i] << " gets its picture";
    test_support::pumpFor(300ms);  // a box that comes back after the first frame would show by now
    EXPECT_FALSE(showsConnecting(remote)) << "tab " << peers[i] << " still shows Connecting...";
  }
}

INSTANTIATE_TEST_SUITE_P(TwoAndThreeTabs, TabFirstFrameTest, ::testing::Values(2, 3));

}  // namespace
