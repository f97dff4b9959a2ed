/*
 * Drives message boxes, toasts, dialog titles and tab closing in a test window, with time moved by
 * hand instead of waited for. The fixture gives the window two tabs, records each link the app
 * asks to open, and shows a box and settles the view in one step, so that a test can then read
 * buttons, press keys or advance the clock. A box is looked up by its tag, which joins session,
 * type, title, text and link. Several tests show boxes in a row without dismissing them, which
 * works because a new box closes the one before.
 */
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "common/common.h"
#include "common/custom_alert_dialog.h"
#include "common/desktop_tab_controller.h"
#include "common/dialog_manager.h"
#include "common/msg_box.h"
#include "common/overlay_host.h"
#include "common/theme.h"
#include "common/toast.h"
#include "common/widgets/dialog/session_dialog_parts.h"
#include "dialog_outcome.h"
#include "engine/manual_clock.h"
#include "engine/method_channel.h"
#include "engine/plugins/plugin_channels.h"
#include "utils/launch_state.h"
#include "qt_test_support.h"
#include "toolkit_fixture.h"

namespace toolkit_test {
namespace {

using namespace std::chrono_literals;
using common::MsgBoxIcon;

// The tag starts with this id written without its braces, as the expected string in the first test
// shows.
const QUuid kSession("{6a1f8a4e-2b1c-4c55-9a3e-0c1d2e3f4a5b}");

// Holds the window, its tab controller and the recorded links. Members are destroyed in reverse
// order, so the tab controller reference goes first, then the window, and the clock last.
class MsgBoxTest : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    window = makeWindow();
    tabs = common::makeWindowTabController(window->engine(), common::DesktopTabType::remoteScreen);
    for (const char* key : {"A", "B"}) tabs->add({.key = key, .label = key});
    // With B selected, closing the selected tab leaves A, so a test can tell it from closing the
    // first tab.
    tabs->jumpTo(1);
    // Takes the host's place for opening links: the url is noted, and true is sent back so that
    // the caller gets its answer.
    engine::MethodChannel(window->engine().messenger().host(), engine::channels::kUrlLauncher)
        .setMethodCallHandler([this](const engine::MethodCall& call, engine::MethodResult result) {
          launched.push_back(*call.arguments.find("url")->asString());
          result.success(true);
        });
  }
  common::OverlayDialogManager& manager() { return common::windowDialogManager(window->engine()); }
  // Shows a box for kSession and settles, so buttons and tags can be checked as soon as it
  // returns. The options are taken by value, which lets a test pass the same case's options
  // without losing them.
  void box(const std::string& type, const std::string& title = "Title", const std::string& text = "Text",
           const std::string& link = "", common::MsgBoxOptions options = {}) {
    common::msgBox(window->engine(), kSession, type, title, text, link, manager(), std::move(options));
    settle();
  }
  std::vector<std::string> buttons() { return visibleButtonTexts(window->view()); }
  // Matches only boxes shown with the default title and text and without a link; for others, build
  // the tag with msgBoxTag.
  std::string tag(const std::string& type) { return common::msgBoxTag(kSession, type, "Title", "Text", ""); }
  QPushButton* button(const QString& text) { return findByText<QPushButton>(window->view(), text); }
  // Keeps tab order, so comparisons check which tabs are left and where they stand.
  std::vector<std::string> tabKeys() {
    std::vector<std::string> keys;
    for (auto& t : tabs->state.get().tabs) keys.push_back(t.key);
    return keys;
  }

  engine::ManualClock clock;
  std::unique_ptr<ToolkitWindow> window;
  std::shared_ptr<common::DesktopTabController> tabs;
  std::vector<std::string> launched;
};

TEST_F(MsgBoxTest, TheTypeChoosesButtonsAndIcon) {
  struct Case {
    std::string type;
    std::vector<std::string> buttons;
    MsgBoxIcon icon;
  };
  // Parts of the type act as switches: "nook" drops OK, "nocancel" drops Cancel and "hasclose"
  // adds Close, so "custom-nook-nocancel-hasclose" leaves Close alone. Some types drop a button by
  // themselves: "error" and "restarting" have no Cancel, "connecting" and "success" no OK.
  const std::vector<Case> cases = {
      {"connecting", {"Cancel"}, MsgBoxIcon::none},
      {"success", {"Cancel"}, MsgBoxIcon::checkCircle},
      {"custom-nook-nocancel-hasclose", {"Close"}, MsgBoxIcon::none},
      {"error", {"OK"}, MsgBoxIcon::cancel},
      {"custom-error", {"OK"}, MsgBoxIcon::cancel},
      {"restarting", {"OK"}, MsgBoxIcon::none},
      {"input-password", {"Cancel", "OK"}, MsgBoxIcon::none},
      {"wait-remote-accept-nook", {"Cancel"}, MsgBoxIcon::hourglass},
      {"on-uac", {"Cancel", "OK"}, MsgBoxIcon::adminShield},
      {"custom-info-nocancel", {"OK"}, MsgBoxIcon::info},
  };
  // Each round relies on the new box replacing the last one; otherwise buttons() would also list
  // the buttons of earlier boxes.
  for (const auto& c : cases) {
    box(c.type);
    EXPECT_EQ(buttons(), c.buttons) << c.type;
    EXPECT_EQ(common::msgboxIconKind(c.type), c.icon) << c.type;
    EXPECT_TRUE(manager().existing(tag(c.type))) << c.type;
  }
  // Colours are written as alpha, red, green, blue, so the leading FF means fully opaque. Note
  // that "re-input-password" has a colour of its own, unlike "connecting".
  EXPECT_EQ(common::msgboxColor("success").rgba(), 0xFF32BEA6u);
  EXPECT_EQ(common::msgboxColor("custom-os-password").rgba(), 0xFFAD448Eu);
  EXPECT_EQ(common::msgboxColor("re-input-password").rgba(), 0xFFE04F5Fu);
  EXPECT_EQ(common::msgboxColor("connecting").rgba(), 0xFF489DFAu);
  EXPECT_EQ(common::msgBoxTag(kSession, "error", "T", "x", "l"),
            "6a1f8a4e-2b1c-4c55-9a3e-0c1d2e3f4a5b-error-T-x-l");
}

TEST_F(MsgBoxTest, TheSuccessIconIsDrawnInItsGreen) {
  box("success");
  std::unique_ptr<QWidget> icon(common::msgboxIcon("success"));
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->size(), QSize(50, 50));
  // Samples a point centred across the 50-pixel icon and close to its top edge. The coordinates
  // count image pixels, so they hold at a device pixel ratio of 1.
  EXPECT_EQ(icon->grab().toImage().pixelColor(25, 8).rgba(), 0xFF32BEA6u);
  // A type without an icon yields null, not an empty widget, so callers have to check before
  // placing it.
  EXPECT_EQ(common::msgboxIcon("connecting"), nullptr);
}

TEST_F(MsgBoxTest, ButtonsStandJumpLinkReconnectCloseCancelOk) {
  auto reconnect = [](common::OverlayDialogManager&, const QUuid&, bool) {};
  // "hasclose" alone removes nothing, and with a link, a reconnect callback and a timeout each
  // possible button appears at once, which lets one box prove the whole order.
  box("hasclose", "Connection Error", "Text", "https://example.com",
      {.reconnect = reconnect, .reconnectTimeout = 3});
  EXPECT_EQ(buttons(), (std::vector<std::string>{"View", "Reconnect (3s)", "Close", "Cancel", "OK"}));
}

// The box's main action stands out: OK when there is one, counting down or not, else Close.
TEST_F(MsgBoxTest, OnlyTheMainActionIsFilled) {
  // Never run here; it only has to be present for the Reconnect button to appear.
  auto reconnect = [](common::OverlayDialogManager&, const QUuid&, bool) {};
  struct Case {
    std::string type, title, link;
    common::MsgBoxOptions options;
    std::vector<std::string> filled;
  };
  // Each case also shows at least one button that must stay outlined: View, Cancel or Reconnect.
  // In the fourth case Reconnect is counting down, yet OK is still the filled one.
  const std::vector<Case> cases = {
      {"custom-info-hasclose", "Remote desktop", "https://example.com", {.submitTimeout = 5}, {"OK (5s)"}},
      {"custom-info-hasclose", "Remote desktop", "https://example.com", {}, {"OK"}},
      {"custom-nocancel-nook-hasclose", "Error", "https://example.com", {}, {"Close"}},
      {"error", "Connection Error", "", {.reconnect = reconnect, .reconnectTimeout = 30}, {"OK"}},
      {"input-password", "Title", "", {}, {"OK"}},
  };
  for (const auto& c : cases) {
    box(c.type, c.title, "Text", c.link, c.options);
    std::vector<std::string> filled;
    size_t shown = 0;
    for (auto* b : window->view()->findChildren<QPushButton*>()) {
      auto dialogButton = dynamic_cast<common::DialogButton*>(b);
      // The search also returns hidden buttons and push buttons of other classes, which have no
      // outline state to compare.
      if (!dialogButton || !b->isVisible()) continue;
      ++shown;
      if (!dialogButton->isOutline()) filled.push_back(b->text().toStdString());
    }
    // With one filled button expected, at least two must be visible; otherwise the case would say
    // nothing about the outlined ones.
    EXPECT_GT(shown, c.filled.size()) << c.type;
    EXPECT_EQ(filled, c.filled) << c.type;
  }
}

TEST_F(MsgBoxTest, ReconnectNeedsItsTimeoutAndIsPressedOnce) {
  int reconnects = 0;
  auto reconnect = [&](common::OverlayDialogManager&, const QUuid& id, bool forceRelay) {
    EXPECT_EQ(id, kSession);
    EXPECT_FALSE(forceRelay);
    ++reconnects;
  };
  // A callback without a timeout gives no Reconnect button, only the usual OK.
  box("error", "Connection Error", "Text", "", {.reconnect = reconnect});
  EXPECT_EQ(buttons(), std::vector<std::string>{"OK"});
  box("error", "Connection Error", "Text", "", {.reconnect = reconnect, .reconnectTimeout = 2});
  // One tick more than the countdown needs: 2 goes to 1, then 0, and the third tick changes
  // nothing. An OK countdown differs, as it submits on that extra tick.
  clock.advance(3s);
  auto again = button("Reconnect (0s)");
  ASSERT_TRUE(again) << "it stops at zero and waits";
  EXPECT_EQ(reconnects, 0);
  click(again);
  EXPECT_EQ(reconnects, 1);
  // The button disables itself on the first press while the box stays open, so the second click
  // below has no effect and the count stays at 1.
  EXPECT_FALSE(again->isEnabled());
  click(again);
  EXPECT_EQ(reconnects, 1);
}

TEST_F(MsgBoxTest, WithoutOkOrCancelEnterAndEscapeDoNothing) {
  box("custom-nook-nocancel-hasclose");
  // Return stands for OK and Escape for Cancel. This box has neither, so both keys must leave it
  // open, and only its Close button dismisses it.
  pressKey(Qt::Key_Return);
  pressKey(Qt::Key_Escape);
  EXPECT_TRUE(manager().existing(tag("custom-nook-nocancel-hasclose")));
  click(button("Close"));
  EXPECT_FALSE(manager().existing(tag("custom-nook-nocancel-hasclose")));
  EXPECT_EQ(tabKeys(), (std::vector<std::string>{"A", "B"})) << "Close keeps the tab";
}

TEST_F(MsgBoxTest, SubmittingAnErrorClosesTheSelectedTabUnlessTheBoxOrWindowKeepsIt) {
  // The "custom" form of an error is dismissed like a plain notice, so both tabs remain.
  box("custom-error");
  pressKey(Qt::Key_Return);
  EXPECT_FALSE(manager().existing(tag("custom-error")));
  EXPECT_EQ(tabKeys(), (std::vector<std::string>{"A", "B"}));

  // The window's kind is set on its launch state, so the same "error" box can be submitted twice
  // with only this value changed: port forward keeps the tab, remote closes it.
  utils::launchState(window->engine()).currentDesktopType = consts::DesktopType::portForward;
  box("error");
  pressKey(Qt::Key_Return);
  EXPECT_EQ(tabKeys(), (std::vector<std::string>{"A", "B"})) << "a port-forward window keeps its tab";

  utils::launchState(window->engine()).currentDesktopType = consts::DesktopType::remote;
  box("error");
  pressKey(Qt::Key_Return);
  EXPECT_FALSE(manager().existing(tag("error")));
  EXPECT_EQ(tabKeys(), std::vector<std::string>{"A"});

  bool called = false;
  // Only A is left by now, so if the default closing still ran next to the callback, the tab list
  // would be empty.
  box("error", "Title", "Text", "", {.onSubmit = [&] { called = true; }});
  click(button("OK"));
  EXPECT_TRUE(called);
  EXPECT_EQ(tabKeys(), std::vector<std::string>{"A"}) << "the caller's submit replaces closing";
}

// The label drops once a second and zero is shown for a full second before the submit: 5 s takes
// "OK (5s)" to "OK (0s)", and the sixth second closes the box.
TEST_F(MsgBoxTest, AnOkCountdownSubmitsAtTheTickAfterZero) {
  box("custom-info", "Title", "Text", "", {.submitTimeout = 5});
  EXPECT_TRUE(button("OK (5s)"));
  clock.advance(5s);
  EXPECT_TRUE(button("OK (0s)"));
  EXPECT_TRUE(manager().existing(tag("custom-info")));
  clock.advance(1s);
  settle();
  EXPECT_FALSE(manager().existing(tag("custom-info"))) << "submitted 6 s after it appeared";

  // A timeout of 0 is not the same as none: the box still counts, starts at "OK (0s)" and submits
  // at its first tick, exactly 1000 ms later.
  box("custom-info", "Title", "Text", "", {.submitTimeout = 0});
  EXPECT_TRUE(button("OK (0s)"));
  clock.advance(999ms);
  EXPECT_TRUE(manager().existing(tag("custom-info")));
  clock.advance(1ms);
  settle();
  EXPECT_FALSE(manager().existing(tag("custom-info")));
}

TEST_F(MsgBoxTest, ANewBoxClosesTheOneBefore) {
  box("input-password", "First");
  // The titles differ, so the two boxes have different tags. The first is closed because a new box
  // arrived, not because its tag was reused.
  box("input-password", "Second");
  EXPECT_FALSE(manager().existing(common::msgBoxTag(kSession, "input-password", "First", "Text", "")));
  EXPECT_TRUE(manager().existing(common::msgBoxTag(kSession, "input-password", "Second", "Text", "")));
  // Checks the overlay itself as well, since a layer could remain there after the manager has
  // forgotten the tag.
  EXPECT_EQ(common::windowOverlay(window->engine())->entries().size(), 1u);
}

TEST_F(MsgBoxTest, InsecureContinueSendsYesAtOnceAndDisconnectClosesTheTabAfterNo) {
  box("insecure-connection");
  EXPECT_EQ(buttons(), (std::vector<std::string>{"Continue", "Disconnect"}));
  click(button("Continue"));
  EXPECT_FALSE(manager().existing(tag("insecure-connection")));
  // In the recorded arguments, index 1 is the option's key and index 2 its value.
  auto sent = argsOf("session_set_common");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0][1], "continue-insecure-connection");
  EXPECT_EQ(sent[0][2], "Y");
  EXPECT_EQ(tabKeys(), (std::vector<std::string>{"A", "B"}));

  // From here the call gets no answer by itself, which holds the box in the state between sending
  // "N" and hearing back.
  control::script("session_set_common", kestrio::standin::Silence{});
  box("insecure-connection");
  pressKey(Qt::Key_Escape);  // acts as Disconnect
  // Nothing is expected to happen, so there is no condition to wait for; the short pump gives a
  // premature close the chance to show itself.
  test_support::pumpFor(20ms);
  EXPECT_TRUE(manager().existing(tag("insecure-connection"))) << "waits for the core";
  EXPECT_EQ(tabKeys(), (std::vector<std::string>{"A", "B"}));
  // The earlier "Y" call is in the log too, so the last entry is the one still waiting.
  auto pending = control::callsOf("session_set_common").back();
  EXPECT_EQ(pending.values()[2], "N");
  // Answers the waiting call by hand through its own port. Only then may the box go and the
  // selected tab close.
  control::postToPort(*pending.port, nlohmann::json::array({0, nullptr}));
  ASSERT_TRUE(test_support::pumpUntil([&] { return tabKeys().size() == 1; }));
  EXPECT_FALSE(manager().existing(tag("insecure-connection")));
}

TEST_F(MsgBoxTest, MessageTextsTranslateByTheirForm) {
  engine::Engine& w = window->engine();
  auto tr = [&](const std::string& key) { return common::translate(w, key); };
  // Guards the checks below: if "some_tip" had no translation, translating it in parts or as a
  // whole could give the same text and prove nothing.
  ASSERT_NE(tr("some_tip"), "some_tip");
  // A leading word that ends in "_tip" is translated apart from the rest, and the two results are
  // joined by a space. The next form splits at the colon, and text of neither form is translated
  // whole.
  EXPECT_EQ(common::translateMessageText(w, "some_tip and more words"), tr("some_tip") + " " + tr("and more words"));
  EXPECT_EQ(common::translateMessageText(w, "Failed to connect: wrong_password"),
            tr("Failed to connect") + ": " + tr("wrong_password"));
  EXPECT_EQ(common::translateMessageText(w, "some_tip"), tr("some_tip"));
  EXPECT_EQ(common::translateMessageText(w, "other words here"), tr("other words here"));
}

TEST_F(MsgBoxTest, LinksOpenWithoutTrailingPunctuationAndOnlyWebLinksJump) {
  std::unique_ptr<QWidget> content(common::createDialogContent(window->engine(), "See https://example.com/a. Then"));
  auto label = qobject_cast<QLabel*>(content.get());
  ASSERT_TRUE(label);
  EXPECT_EQ(label->textFormat(), Qt::RichText);
  EXPECT_TRUE(label->text().contains(">https://example.com/a.</a>")) << "shown with its full stop";
  // The signal is sent directly, with the full stop still in the address, because trimming happens
  // on opening and not when the label is built.
  emit label->linkActivated("https://example.com/a.");
  ASSERT_TRUE(test_support::pumpUntil([&] { return launched.size() == 1; }));
  EXPECT_EQ(launched[0], "https://example.com/a");
  // A whole run of trailing marks is removed, not just the last one, while the slash before it
  // stays.
  EXPECT_EQ(common::trimLinkPunctuation("http://x.org/?!,;."), "http://x.org/");

  // Without a link the label is plain text, so markup in a message appears as typed instead of
  // being rendered.
  std::unique_ptr<QWidget> plain(common::createDialogContent(window->engine(), "no <b>link</b>"));
  EXPECT_EQ(qobject_cast<QLabel*>(plain.get())->textFormat(), Qt::PlainText);

  // The scheme merely begins like a web one. View is still offered, but pressing it opens nothing
  // and leaves the box up.
  box("custom-info", "Title", "Text", "httpx://example.com");
  click(button("View"));
  test_support::pumpFor(20ms);
  EXPECT_EQ(launched.size(), 1u) << "not a web link";
  EXPECT_TRUE(manager().existing(common::msgBoxTag(kSession, "custom-info", "Title", "Text", "httpx://example.com")));
  box("custom-info", "Title", "Text", "https://example.com/help");
  click(button("View"));
  ASSERT_TRUE(test_support::pumpUntil([&] { return launched.size() == 2; }));
  EXPECT_EQ(launched[1], "https://example.com/help");
}

// Each toast has its own three seconds. The first appears at 0 s and the second at 1 s, so at 3 s
// only the second is left, and at 4 s none.
TEST_F(MsgBoxTest, ToastsLastThreeSecondsAndStack) {
  common::showToast(window->engine(), "first");
  clock.advance(1s);
  common::showToast(window->engine(), "second");
  auto overlay = common::windowOverlay(window->engine());
  EXPECT_EQ(overlay->entries().size(), 2u);
  auto label = findByText<QLabel>(window->view(), "first");
  ASSERT_TRUE(label);
  // Mouse events pass through a toast to whatever lies beneath it.
  EXPECT_TRUE(overlay->entries()[0]->testAttribute(Qt::WA_TransparentForMouseEvents));
  clock.advance(2s);
  settle();
  EXPECT_EQ(overlay->entries().size(), 1u);
  clock.advance(1s);
  settle();
  EXPECT_TRUE(overlay->entries().empty());
}

// A message box and dialogs whose titles are built three ways show them at one size.
TEST_F(MsgBoxTest, EveryDialogTitleHasTheOneTitleSize) {
  auto pixelSize = [](QLabel* label) {
    // Style sheet fonts are applied when a widget is polished; read earlier, the label could still
    // report its default font. QFontInfo then gives the size really used, in pixels.
    label->ensurePolished();
    return QFontInfo(label->font()).pixelSize();
  };
  box("info", "Boxed");
  QLabel* boxed = findByText<QLabel>(window->view(), "Boxed");
  ASSERT_TRUE(boxed);
  EXPECT_EQ(pixelSize(boxed), common::MyTheme::dialogTitleFontSize) << "message box";
  manager().dismissAll();
  settle();
  using Title = std::function<void(engine::ViewBuilder&)>;
  for (const auto& [name, title] : std::vector<std::pair<QString, Title>>{
           {"Plain", [](engine::ViewBuilder& ui) { ui.add<QLabel>("title")->setText("Plain"); }},
           {"Titled", [](engine::ViewBuilder& ui) { dialog::titleText(ui, "Titled"); }}}) {
    SCOPED_TRACE(name.toStdString());
    // The builder takes its own copy of the title function, so it does not depend on the loop's
    // variable when the manager runs it.
    common::OverlayDialogManager::Builder<int> dialog = [title](const common::DialogScope<int>& scope) {
      return common::customAlertDialog(
          scope.ui(), {.title = title, .content = [](engine::ViewBuilder& ui) { ui.add<QLabel>()->setText("body"); }});
    };
    auto shown = watch(manager().show(std::move(dialog)));
    settle();
    QLabel* label = findByText<QLabel>(window->view(), name);
    ASSERT_TRUE(label);
    EXPECT_EQ(pixelSize(label), common::MyTheme::dialogTitleFontSize);
    manager().dismissAll();
    settle();
  }
}

TEST_F(MsgBoxTest, TheTitledBoxClosesOnEscapeOnly) {
  // No tag is passed, and the manager lists the box under "0", which is the name checked below.
  common::msgBoxCommon(manager(), "Note", [] { return new QLabel("body"); },
                       {[&] { return common::dialogButton(window->engine(), "OK", [] {}); }});
  settle();
  EXPECT_TRUE(manager().existing("0"));
  pressKey(Qt::Key_Return);
  EXPECT_TRUE(manager().existing("0"));
  pressKey(Qt::Key_Escape);
  EXPECT_FALSE(manager().existing("0"));
}

TEST_F(MsgBoxTest, ClosingAConnectionInATerminalWindowClosesTheWindow) {
  auto terminal = common::makeWindowTabController(window->engine(), common::DesktopTabType::terminal);
  terminal->add({.key = "T", .label = "T"});
  int closes = 0;
  // Only counts and leaves the tab alone, so the length of 1 below shows that the request went to
  // the window and not to the tab.
  terminal->onCloseWindow = [&]() -> QCoro::Task<> {
    ++closes;
    co_return;
  };
  common::closeConnection(window->engine());
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(terminal->length(), 1);
  terminal->onCloseWindow = nullptr;
  // With a key, the named tab is closed directly, even in a terminal window.
  common::closeConnection(window->engine(), "T");
  EXPECT_EQ(terminal->length(), 0);
}

}  // namespace
}  // namespace toolkit_test
