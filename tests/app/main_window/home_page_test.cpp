// The main window's Home tab as a user meets it: the connect box, the boards and the status bar.
#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QClipboard>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "common/overlay_host.h"
#include "common/text_contrast.h"
#include "common/theme.h"
#include "common/widgets/peer_card.h"
#include "common/widgets/toolbar/choice_lists.h"
#include "desktop/pages/connection_page.h"
#include "desktop/pages/remote_page.h"
#include "desktop/widgets/material_mod_popup_menu.h"
#include "libkestrio/option_store.h"
#include "libkestrio/simulated_peer.h"
#include "models/canvas_model.h"
#include "models/model.h"
#include "models/peer_tab_model.h"
#include "models/state_model.h"
#include "utils/window_events.h"
#include "qt_test_support.h"
#include "support/screenshot.h"
#include "windows_fixture.h"

namespace windows_test {
namespace {

namespace standin = kestrio::standin;

class HomePageTest : public MainWindowTest {
 protected:
  // Waits until the window is visible and the connection page exists. field() and several tests
  // use page() without a null check, so they depend on this wait.
  void SetUp() override {
    MainWindowTest::SetUp();
    ASSERT_TRUE(Windows::waitFor([&] { return windows->mainWindow().isVisible() && page(); }));
  }
  // Matches both object name and widget type, and returns null when either differs. Hidden
  // children are found too, so a null result means the widget does not exist, not that it is
  // merely invisible.
  template <typename W = QWidget>
  W* named(const char* name) {
    return windows->mainWindow().findChild<W*>(name);
  }
  // The lookup goes by object name and the dynamic_cast then checks the C++ type; the result is
  // null while no such page is in the window.
  desktop::ConnectionPage* page() {
    return dynamic_cast<desktop::ConnectionPage*>(windows->mainWindow().findChild<QWidget*>("connectionPage"));
  }
  QLineEdit* field() { return page()->idField(); }
  // Gives the field the focus first, then sends the keys one by one, so the grouping and the
  // suggestions react as they do to a user. It does not empty the field: call clear() before it
  // when text may be left there.
  void type(const QString& text) {
    field()->window()->activateWindow();
    field()->setFocus();
    QTest::keyClicks(field(), text);
  }
  // Every text currently shown in the window's widgets and overlays.
  bool shows(const QString& text) {
    // Only visible labels count, and the whole text must be equal; a label that merely contains
    // the text is no match.
    for (QLabel* label : windows->mainWindow().findChildren<QLabel*>()) {
      if (label->isVisible() && label->text() == text) return true;
    }
    return false;
  }
  // Gives one JSON value per recorded call of the operation, so the size is the number of calls so
  // far and an empty result means it was never called.
  static std::vector<nlohmann::json> argsOf(const std::string& op) {
    std::vector<nlohmann::json> out;
    for (const auto& call : control::callsOf(op)) out.push_back(call.values());
    return out;
  }
};

TEST_F(HomePageTest, TypedIdIsGroupedAndReturnOrConnectOpensTheSession) {
  // Both rounds run in one window, so the recorded calls add up: one after Return, two after the
  // button.
  for (bool byButton : {false, true}) {
    SCOPED_TRACE(byButton ? "Connect" : "Return");
    field()->clear();
    type("123456789");
    EXPECT_EQ(field()->text(), "123 456 789");
    if (byButton) {
      QTest::mouseClick(named<QPushButton>("connectButton"), Qt::LeftButton);
    } else {
      QTest::keyClick(field(), Qt::Key_Return);
    }
    ASSERT_TRUE(Windows::waitFor([&] { return argsOf("main_handle_relay_id").size() == (byButton ? 2u : 1u); }));
    // The core gets the bare digits, although the field shows them grouped with spaces.
    EXPECT_EQ(argsOf("main_handle_relay_id").back(), nlohmann::json::array({"123456789"}));
    EXPECT_TRUE(Windows::waitFor([&] { return !manager().findWindowsByType(consts::WindowType::RemoteDesktop).empty(); }));
  }
}

// A session opened from Home puts its peer in the recent tab, and a main window started after a restart
// shows it there again with the last ID in the connect box.
TEST_F(HomePageTest, ASessionOpenedFromHomeIsRecentAlsoAfterARestart) {
  // Collects the IDs of the visible cards on the recent tab. Comparing the result with a
  // one-element list therefore also rules out a second card or a duplicate. It captures the
  // fixture, not the window, so after the restart it reads the new window.
  auto recentCards = [this] {
    std::vector<std::string> ids;
    for (auto* card : windows->mainWindow().findChildren<QWidget*>()) {
      auto peerCard = dynamic_cast<PeerCard*>(card);
      if (peerCard && peerCard->isVisible() && peerCard->tab() == models::PeerTabIndex::recent) {
        ids.push_back(peerCard->peer().id.toStdString());
      }
    }
    return ids;
  };
  EXPECT_TRUE(recentCards().empty());
  // The simulated peer and the real remote screen are set up before the click, because the click
  // starts the session.
  control::simulatePeer();
  windows->realRemoteScreen = true;
  type("123456789");
  QTest::mouseClick(named<QPushButton>("connectButton"), Qt::LeftButton);
  ASSERT_TRUE(Windows::waitFor([&] { return !control::callsOf("session_start").empty(); }));
  ASSERT_TRUE(Windows::waitFor([&] { return recentCards() == std::vector<std::string>{"123456789"}; }))
      << "the recent tab shows the peer of the session";

  // The order matters: the old windows go first, then the core restarts, and only then are new
  // windows built on it. Widget pointers taken before this point are dangling afterwards.
  windows.reset();
  control::restart();
  windows = std::make_unique<Windows>(QStringList{});
  ASSERT_TRUE(windows->waitForStart());
  // SetUp waited for the first window only, so the same wait is repeated for the new one before
  // page() and field() are used.
  ASSERT_TRUE(Windows::waitFor([&] { return windows->mainWindow().isVisible() && page(); }));
  EXPECT_TRUE(Windows::waitFor([&] { return recentCards() == std::vector<std::string>{"123456789"}; }))
      << "the recent peers outlive the restart";
  EXPECT_TRUE(Windows::waitFor([&] { return field()->text() == "123 456 789"; }))
      << "the connect box holds the last ID: " << field()->text().toStdString();
  // That something does not appear cannot be waited for, so the loop runs a fixed time in which a
  // wrongly opened list would show.
  test_support::pumpFor(std::chrono::milliseconds(200));
  EXPECT_FALSE(page()->candidateList()->isVisible()) << "the last ID filled at start opens no suggestions";
  field()->clear();
  type("123");
  ASSERT_TRUE(Windows::waitFor([&] { return page()->candidateList()->isVisible(); })) << "typing does";
  // The point one row below the field's bottom-left corner, in the page's coordinates, to be
  // compared with the list's geometry, which is relative to its parent.
  const QPoint under = field()->mapTo(page(), QPoint(0, field()->height()));
  EXPECT_EQ(page()->candidateList()->geometry().topLeft(), under) << "the suggestions sit under the field";
}

// The recent card of a peer met for the first time says who it is, as the peer told it, readably.
TEST_F(HomePageTest, ANewPeersRecentCardShowsItsPlatformAndUserAtHost) {
  control::simulatePeer({.username = "maria", .hostname = "atelier", .platform = "Linux"});
  windows->realRemoteScreen = true;
  type("555666777");
  QTest::mouseClick(named<QPushButton>("connectButton"), Qt::LeftButton);
  PeerCard* card = nullptr;
  // The card can appear before the peer's details are known, so the wait goes on until the
  // hostname is filled in. The search is repeated on each poll and picks up a card that was built
  // anew.
  ASSERT_TRUE(Windows::waitFor([&] {
    for (auto* widget : windows->mainWindow().findChildren<QWidget*>()) {
      auto peerCard = dynamic_cast<PeerCard*>(widget);
      if (peerCard && peerCard->isVisible() && peerCard->peer().id == "555666777") card = peerCard;
    }
    return card && !card->peer().hostname.isEmpty();
  })) << "the recent card gets the peer's info";
  EXPECT_EQ(card->peer().platform, "Linux");
  EXPECT_EQ(peer_card::nameLine(windows->main(), card->peer()), "maria@atelier");
}

// A session with a peer met for the first time starts in the user's defaults of the Display settings.
TEST_F(HomePageTest, ANewSessionOpensInTheUsersDefaults) {
  control::simulatePeer({.framesPerSecond = 2});
  windows->realRemoteScreen = true;
  // Offers the two codecs that the cases below prefer, av1 and vp8, and turns the other two off.
  control::script("session_alternative_codecs", standin::Answer{R"({"vp8":true,"av1":true,"h264":false,"h265":false})"});
  // The two cases differ in every setting, so a value left over from the first session cannot
  // satisfy the second.
  struct Case {
    const char* peer;
    const char* viewStyle;
    const char* scrollStyle;
    const char* imageQuality;
    const char* codec;
  };
  // Number of sessions opened so far, the upper limit of the sub-window ids searched below: id 1
  // in the first round, ids 1 and 2 in the second.
  int opened = 0;
  for (const Case& c : {Case{"111222333", "original", "scrollbar", "best", "av1"},
                        Case{"444555666", "adaptive", "scrolledge", "low", "vp8"}}) {
    SCOPED_TRACE(c.peer);
    // The defaults are written before connecting, and each round uses a new peer ID, so no
    // settings of an earlier session with that peer can stand in for them.
    for (auto [key, value] : {std::pair{"view_style", c.viewStyle}, {"scroll_style", c.scrollStyle},
                              {"image_quality", c.imageQuality}, {"codec-preference", c.codec}}) {
      standin::writeOption(standin::OptionStore::UserDefault, key, value);
    }
    field()->clear();
    type(c.peer);
    QTest::keyClick(field(), Qt::Key_Return);
    ++opened;
    desktop::RemotePage* remote = nullptr;
    // Looks for the page whose session has this peer's ID, which keeps the first round's page from
    // being taken in the second. Windows that have no engine or view yet are skipped and tried
    // again on the next poll. Once found, the page is kept and only the styles are still waited
    // for.
    ASSERT_TRUE(Windows::waitFor([&] {
      for (int64_t id = 1; id <= opened && !remote; ++id) {
        engine::Engine* sub = windows->sub(id);
        if (!sub || !sub->view()) continue;
        for (QWidget* child : sub->view()->findChildren<QWidget*>()) {
          auto found = dynamic_cast<desktop::RemotePage*>(child);
          if (found && found->ffi() && found->ffi()->id == c.peer) remote = found;
        }
      }
      return remote && remote->ffi()->canvasModel->viewStyle.style == c.viewStyle &&
             remote->ffi()->canvasModel->scrollStyle == models::scrollStyleFromString(c.scrollStyle);
    })) << "the view opens in the default view and scroll styles";
    // Holds a share of the session so that it stays alive while the tasks below run the event
    // loop.
    std::shared_ptr<models::FFI> ffi = remote->ffi();
    if (std::string(c.viewStyle) == "original") EXPECT_EQ(ffi->canvasModel->scale, 1.0) << "a 1920 x 1080 peer unscaled";
    // Reads the chosen value of the first radio entry. No entries or no choice gives an empty
    // string, which fails the comparison instead of reading a missing value.
    auto selected = [](const toolbar::TextRadios& radios) {
      return radios.empty() ? std::string() : radios.front().selectedValue.value_or("");
    };
    auto quality = test_support::runTask(toolbar::toolbarImageQuality(c.peer, ffi), &Windows::waitFor);
    ASSERT_TRUE(quality);
    EXPECT_EQ(selected(*quality), c.imageQuality);
    auto codec = test_support::runTask(toolbar::toolbarCodec(ffi), &Windows::waitFor);
    ASSERT_TRUE(codec);
    EXPECT_EQ(selected(*codec), c.codec);
  }
}

TEST_F(HomePageTest, EmptyFieldOpensNothing) {
  field()->clear();
  QTest::mouseClick(named<QPushButton>("connectButton"), Qt::LeftButton);
  QTest::keyClick(field(), Qt::Key_Return);
  // Gives a wrongly started connection time to show up before the checks that nothing happened.
  test_support::pumpFor(std::chrono::milliseconds(100));
  EXPECT_TRUE(argsOf("main_handle_relay_id").empty());
  EXPECT_TRUE(manager().findWindowsByType(consts::WindowType::RemoteDesktop).empty());
}

TEST_F(HomePageTest, MoreMenuOffersTheOtherSessionKindsInOrder) {
  QToolButton* more = page()->moreButton();
  // The menu opens on the press alone; no release is sent.
  QTest::mousePress(more, Qt::LeftButton, Qt::NoModifier, more->rect().center());
  std::vector<std::string> labels;
  ASSERT_TRUE(Windows::waitFor([&] {
    // Emptied on each poll, otherwise the entries of a half-built menu would be counted again on
    // the next one.
    labels.clear();
    for (auto* item : windows->mainWindow().findChildren<QPushButton*>()) {
      auto menuItem = dynamic_cast<material_mod_popup_menu::PopupMenuItem*>(item);
      if (!menuItem || !menuItem->isVisible()) continue;
      // Only entries whose content is a plain label are counted; the order of the labels is
      // checked after the wait.
      if (auto text = qobject_cast<QLabel*>(menuItem->content())) labels.push_back(text->text().toStdString());
    }
    return labels.size() == 3;
  }));
  EXPECT_EQ(labels, (std::vector<std::string>{"Transfer file", "View camera", "Terminal (beta)"}));
}

TEST_F(HomePageTest, OwnIdIsTheStoresAndDoubleClickCopiesItGrouped) {
  auto own = named<QLineEdit>("ownIdField");
  ASSERT_TRUE(own);
  ASSERT_TRUE(Windows::waitFor([&] { return own->text() == "100 000 001"; }));
  // Starts from an empty clipboard, so the text checked below can only come from the double click.
  QApplication::clipboard()->clear();
  test_support::doubleClick(own);
  EXPECT_EQ(QApplication::clipboard()->text(), "100 000 001");
  EXPECT_TRUE(Windows::waitFor([&] { return shows("Copied"); }));
}

// The left pane's secondary texts read at 4.5:1 on the pane in both looks, also after the look changes.
TEST_F(HomePageTest, TheBoardTitlesAndTheTipReadAtFourAndAHalfToOne) {
  QWidget& shown = windows->mainWindow();
  // Light comes twice: the last round catches colours that stay dark after the look has changed
  // back.
  for (const common::ThemeMode mode : {common::ThemeMode::light, common::ThemeMode::dark, common::ThemeMode::light}) {
    SCOPED_TRACE(mode == common::ThemeMode::dark ? "dark" : "light");
    common::MyTheme::shell(windows->main()).mode.set(mode);
    test_support::pumpFor(std::chrono::milliseconds(100));
    // One picture per look, taken after the loop has run so that the new colours are painted. The
    // labels' rectangles are mapped into the window's coordinates to match it.
    const QImage picture = shown.grab().toImage();
    for (const char* name : {"idBoardTitle", "passwordBoardTitle", "deskTip"}) {
      auto* label = named<QLabel>(name);
      ASSERT_TRUE(label && label->isVisible()) << name;
      const QRect at(label->mapTo(&shown, QPoint(0, 0)), label->size());
      EXPECT_GE(norvane_test::textContrastIn(picture, at, common::contrastRatio), common::kReadableContrast) << name;
    }
  }
}

// The icons read at 3:1 on the pane in both looks, also after the look changes, and take the look's text
// colour while hovered.
void expectReadableIcons(Windows& windows, const std::vector<const char*>& names) {
  QWidget& shown = windows.mainWindow();
  ASSERT_TRUE(Windows::waitFor([&] {
    return std::all_of(names.begin(), names.end(), [&](const char* name) { return shown.findChild<QWidget*>(name); });
  }));
  for (const common::ThemeMode mode : {common::ThemeMode::light, common::ThemeMode::dark, common::ThemeMode::light}) {
    SCOPED_TRACE(mode == common::ThemeMode::dark ? "dark" : "light");
    common::MyTheme::shell(windows.main()).mode.set(mode);
    test_support::pumpFor(std::chrono::milliseconds(100));
    const common::ThemeData& look = common::MyTheme::themeOf(mode);
    for (const char* name : names) {
      auto* icon = shown.findChild<QToolButton*>(name);
      ASSERT_TRUE(icon && icon->isVisible()) << name;
      const QRect at(icon->mapTo(&shown, QPoint(0, 0)), icon->size());
      // The contrast before hovering, also kept as the value the icon must return to after the
      // leave event. Each measurement grabs the window again, since hovering changes what is
      // painted.
      const double idle = norvane_test::textContrastIn(shown.grab().toImage(), at, common::contrastRatio);
      EXPECT_GE(idle, common::kIconContrast) << name;
      // Hovered, the icon is drawn in the text colour: its strongest pixel reads as that colour does on the pane.
      const QPointF middle = QRectF(icon->rect()).center();
      // The event goes straight to the icon, so the test does not depend on where the real pointer
      // is.
      QEnterEvent enter(middle, middle, icon->mapToGlobal(middle));
      QApplication::sendEvent(icon, &enter);
      test_support::pumpFor(std::chrono::milliseconds(50));
      const double hovered = norvane_test::textContrastIn(shown.grab().toImage(), at, common::contrastRatio);
      EXPECT_NEAR(hovered, common::contrastRatio(look.text(), look.pageBackground), 0.2) << name;
      // Besides checking the return to the idle colour, this leaves the icon unhovered for the
      // next look.
      QEvent leave(QEvent::Leave);
      QApplication::sendEvent(icon, &leave);
      test_support::pumpFor(std::chrono::milliseconds(50));
      EXPECT_NEAR(norvane_test::textContrastIn(shown.grab().toImage(), at, common::contrastRatio), idle, 0.01)
          << name << ": the light grey again once the pointer leaves";
    }
  }
}

TEST_F(HomePageTest, ThePasswordIconsReadAtThreeToOneAndTakeTheTextColourOnHover) {
  expectReadableIcons(*windows, {"refreshPassword", "changePassword"});
}

// The outgoing-only build's Home: a settings icon in the pane's bottom-left corner.
class OutgoingOnlyHomeTest : public HomePageTest {
 protected:
  void SetUp() override {
    // Must be set before the base SetUp, which starts the core and the window.
    setenv("NORVANE_STANDIN_BUILD", "outgoing-only", 1);
    HomePageTest::SetUp();
  }
  void TearDown() override {
    HomePageTest::TearDown();
    // Cleared only after the window is gone, so that it ends in the build it started in and later
    // tests in the process do not inherit the setting.
    unsetenv("NORVANE_STANDIN_BUILD");
  }
};

TEST_F(OutgoingOnlyHomeTest, TheSettingsIconReadsAtThreeToOneAndTakesTheTextColourOnHover) {
  // Shows that the build setting took effect: the password board is absent altogether, not just
  // hidden.
  ASSERT_EQ(named("passwordBoard"), nullptr) << "an outgoing-only Home";
  expectReadableIcons(*windows, {"leftPaneSettings"});
}

TEST_F(HomePageTest, ClickApprovalHidesTheOneTimePassword) {
  auto password = named<QLineEdit>("passwordField");
  // The placeholder has 14 characters and would pass the length check of 6, so it is excluded by
  // its text.
  ASSERT_TRUE(Windows::waitFor([&] { return password->text().size() >= 6 && password->text() != "Generating ..." && named("refreshPassword"); }));
  standin::writeOption(standin::OptionStore::Global, "approve-mode", "click");
  ASSERT_TRUE(Windows::waitFor([&] { return password->text() == "-"; }));
  // The refresh icon has to be removed, not hidden, because named() finds hidden widgets too. The
  // change icon stays.
  EXPECT_TRUE(Windows::waitFor([&] { return !named("refreshPassword"); }));
  EXPECT_TRUE(named("changePassword"));
  // A known text in the clipboard proves that double-clicking the hidden password copies nothing.
  QApplication::clipboard()->setText("before");
  test_support::doubleClick(password);
  EXPECT_EQ(QApplication::clipboard()->text(), "before");
  standin::writeOption(standin::OptionStore::Global, "approve-mode", "");
}

TEST_F(HomePageTest, StoppedServiceIsShownAndStartServiceClearsItWithoutAdministrator) {
  auto statusText = named<QLabel>("statusText");
  // Waits for the running state first, so that the text seen after the write is a real change.
  ASSERT_TRUE(Windows::waitFor([&] { return statusText->text() == "Ready"; }));
  standin::writeOption(standin::OptionStore::Global, "stop-service", "Y");
  ASSERT_TRUE(Windows::waitFor([&] { return statusText->text() == "Service is not running"; }));
  // The layout shows the link it was given on a later turn of the loop than the text changed.
  QLabel* start = nullptr;
  ASSERT_TRUE(Windows::waitFor([&] {
    start = named<QLabel>("startService");
    return start && start->isVisible();
  }));
  QTest::mouseClick(start, Qt::LeftButton);
  // Any value other than "Y" counts as not stopped, including an empty one.
  ASSERT_TRUE(Windows::waitFor([&] { return standin::readOption(standin::OptionStore::Global, "stop-service") != "Y"; }));
  // In this test the program is not scripted as installed, and the service starts without the
  // permission question; the test with an installed program below expects exactly one such call.
  EXPECT_TRUE(argsOf("main_check_super_user_permission").empty());
  EXPECT_TRUE(Windows::waitFor([&] { return statusText->text() == "Ready"; }));
}

// "Ready, Set up your own server…" reads as one line: the dot 14 from the edge and from the text, then the
// text, the comma and the link with no gap of the layout between them.
TEST_F(HomePageTest, StatusBarReadsAsOneLine) {
  auto dot = named("statusDot");
  auto text = named<QLabel>("statusText");
  ASSERT_TRUE(Windows::waitFor([&] {
    auto link = named<QLabel>("setupServer");
    return text->text() == "Ready" && link && link->isVisible();
  }));
  auto comma = named<QLabel>("setupServerComma");
  auto link = named<QLabel>("setupServer");
  ASSERT_TRUE(comma);
  EXPECT_EQ(comma->text(), ", ");
  // x() is relative to the parent, so the positions below can be compared only if all four pieces
  // share one.
  for (QWidget* piece : std::vector<QWidget*>{dot, text, comma, link}) ASSERT_EQ(piece->parentWidget(), dot->parentWidget());
  EXPECT_EQ(dot->x(), 14);
  // QRect::right() is the last column inside the rectangle, hence the + 1: a dot 10 wide at x 14
  // ends at column 23, and the text has to start at 24.
  EXPECT_EQ(text->x(), dot->geometry().right() + 1) << "the text's own 14 of margin parts it from the dot";
  EXPECT_EQ(text->contentsRect().left(), 14);
  EXPECT_EQ(comma->x(), text->geometry().right() + 1);
  EXPECT_EQ(link->x(), comma->geometry().right() + 1);
  EXPECT_EQ(comma->font().pixelSize(), 14);
  // Allows 2 pixels between the width given to the text and the width it needs; a wider label
  // would show as a gap before the comma.
  EXPECT_LE(text->contentsRect().width() - text->fontMetrics().horizontalAdvance(text->text()), 2)
      << "no indent before or after the text";
}

TEST_F(HomePageTest, InstalledProgramKeepsTheServiceStoppedWhenAdministratorIsRefused) {
  // Both answers are scripted before the service is stopped and the link clicked, so that they are
  // in place when the click asks for them.
  control::script("main_is_installed", standin::Answer{true});
  control::script("main_check_super_user_permission", standin::Answer{false});
  standin::writeOption(standin::OptionStore::Global, "stop-service", "Y");
  auto statusText = named<QLabel>("statusText");
  ASSERT_TRUE(Windows::waitFor([&] { return statusText->text() == "Service is not running"; }));
  QLabel* start = nullptr;
  ASSERT_TRUE(Windows::waitFor([&] {
    start = named<QLabel>("startService");
    return start && start->isVisible();
  }));
  QTest::mouseClick(start, Qt::LeftButton);
  // The recorded call proves that the click did ask for permission. The short run of the loop
  // after it leaves time for a wrong write to the option, which must still be "Y".
  ASSERT_TRUE(Windows::waitFor([&] { return argsOf("main_check_super_user_permission").size() == 1; }));
  test_support::pumpFor(std::chrono::milliseconds(100));
  EXPECT_EQ(standin::readOption(standin::OptionStore::Global, "stop-service"), "Y");
  standin::writeOption(standin::OptionStore::Global, "stop-service", "");
}

}  // namespace
}  // namespace windows_test

namespace windows_test {
namespace {

TEST_F(HomePageTest, FullScreenChangesSetTheResizeEdgeAndClosingTellsTheCore) {
  auto& state = state_model::stateGlobal(windows->main());
  auto& events = utils::windowManagerEvents(windows->main());
  struct Step {
    const char* event;
    bool maximized;
    double edge;
  };
  // The steps run in order on the same state. Only leaving full screen while not maximised gives
  // an edge of 5; leaving it maximised keeps 0, and minimize and restore then start from that 0
  // and must not bring the edge back.
  const std::vector<Step> steps = {
      {"enter-full-screen", false, 0}, {"leave-full-screen", false, 5}, {"enter-full-screen", true, 0},
      {"leave-full-screen", true, 0},  {"minimize", false, 0},          {"restore", false, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.event);
    // Set before the event is sent, because the edge expected after leaving full screen depends on
    // it.
    state.isMaximized.set(step.maximized);
    events.dispatch(step.event);
    EXPECT_EQ(state.resizeEdgeSize.get(), step.edge);
  }
  // None of the steps above may count as closing the window, so the single call awaited below
  // belongs to the close event.
  EXPECT_TRUE(control::callsOf("main_on_main_window_close").empty());
  events.dispatch("close");
  EXPECT_TRUE(Windows::waitFor([] { return control::callsOf("main_on_main_window_close").size() == 1; }));
}

}  // namespace
}  // namespace windows_test
