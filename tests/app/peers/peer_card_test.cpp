/*
 * Checks one peer card from its texts to its pixels and its input. Plain functions supply the
 * title, name line, note rule and colour; other tests grab the card into an image, or send it
 * mouse events directly and watch the recorded core calls, the selection, the tooltips and the
 * menu. The display style and theme are set before a card is built, and a manual clock times the
 * hover delay.
 */
#include <QApplication>
#include <QMouseEvent>
#include <QToolTip>
#include <QPalette>

#include "common/formatting.h"
#include "common/text_contrast.h"
#include "common/theme.h"
#include "common/widgets/peer_card.h"
#include "common/widgets/peer_icons.h"
#include "engine/manual_clock.h"
#include "models/peer_model.h"
#include "models/peer_tab_model.h"
#include "peers_fixture.h"
#include "support/screenshot.h"

using namespace peers_test;
using models::Peer;
using models::PeerTabIndex;

namespace {

Peer peer(const char* json) { return Peer::fromJson(nlohmann::ordered_json::parse(json)); }

// Sends the sequence Qt delivers: press, release and, for a double click, a double-click event in
// place of the second press, then another release. A handler thus sees an ordinary click before
// the double one.
void click(QWidget* widget, QPoint at, bool twice = false) {
  QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
  QApplication::sendEvent(widget, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
  QApplication::sendEvent(widget, &release);
  if (!twice) return;
  QMouseEvent dbl(QEvent::MouseButtonDblClick, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
  QApplication::sendEvent(widget, &dbl);
  QApplication::sendEvent(widget, &release);
}

class PeerCardTest : public PeersTest {};

TEST_F(PeerCardTest, TitleNameLineAndNote) {
  EXPECT_EQ(peer_card::title(peer(R"({"id":"123456789"})")), "123 456 789");
  EXPECT_EQ(peer_card::title(peer(R"({"id":"123456789","alias":"Office"})")), "Office");
  struct Case {
    const char* json;
    const char* line;
  };
  for (const Case& c : {Case{R"({"username":"ann"})", "ann"}, Case{R"({"hostname":"box"})", "box"},
                        Case{R"({"username":"ann","hostname":"box"})", "ann@box"}, Case{"{}", ""}}) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(peer_card::nameLine(window(), peer(c.json)), c.line);
  }
  // The same noted peer goes through all five tabs, so the tab alone decides: the note shows in
  // the address book and the group. The check after the loop covers the other condition, an empty
  // note.
  const Peer noted = peer(R"({"id":"1","note":"desk"})");
  for (auto [tab, shown] : {std::pair{PeerTabIndex::recent, false}, {PeerTabIndex::fav, false}, {PeerTabIndex::lan, false},
                            {PeerTabIndex::ab, true}, {PeerTabIndex::group, true}}) {
    EXPECT_EQ(peer_card::showNote(noted, tab), shown) << static_cast<int>(tab);
  }
  EXPECT_FALSE(peer_card::showNote(peer(R"({"id":"1"})"), PeerTabIndex::ab));
}

TEST_F(PeerCardTest, ABigTileShowsItsNoteWhollyInsideThePlatformArea) {
  // On a dark bar whatever of the note ran over the area's lower edge would show as changed pixels there.
  const auto drawn = [&](const char* json) {
    // The two cards differ in nothing but the note, so each differing pixel comes from it.
    PeerCard card(window(), peer(json), PeerTabIndex::group);
    card.resize(220, 140);
    QPalette dark = card.palette();
    dark.setColor(QPalette::Base, Qt::black);
    card.setPalette(dark);
    return card.grab().toImage();
  };
  const QImage noted = drawn(R"({"id":"1","hostname":"box","note":"Front desk gjpqy"})");
  const QImage plain = drawn(R"({"id":"1","hostname":"box"})");
  // The loops below index both images by one size.
  ASSERT_EQ(noted.size(), plain.size());
  // The bar takes the lowest 44 pixel rows, 96 to 139 on a card 140 high.
  const int barTop = noted.height() - 44;
  int changed = 0;
  for (int y = barTop; y < noted.height(); ++y) {
    for (int x = 0; x < noted.width(); ++x) changed += noted.pixel(x, y) != plain.pixel(x, y);
  }
  EXPECT_EQ(changed, 0) << "the note reaches into the bar";
  int noteRows = 0;
  for (int y = 0; y < barTop; ++y) {
    bool differs = false;
    for (int x = 0; x < noted.width() && !differs; ++x) differs = noted.pixel(x, y) != plain.pixel(x, y);
    // Counts rows with a difference, not pixels. Without this check a card that never drew its
    // note would pass the test above.
    noteRows += differs;
  }
  EXPECT_GT(noteRows, 6) << "the note is drawn";
}

// The option is scripted before the start, so no earlier read can have seen another value.
class HiddenUserNameTest : public PeersTest {
  void scriptBeforeStart() override { control::script("main_get_buildin_option", Answer{"Y"}); }
};

TEST_F(HiddenUserNameTest, TheBuiltInOptionLeavesTheHostAlone) {
  EXPECT_EQ(peer_card::nameLine(window(), peer(R"({"username":"ann","hostname":"box"})")), "box");
  // With the user name hidden and no host, nothing is left to show.
  EXPECT_EQ(peer_card::nameLine(window(), peer(R"({"username":"ann"})")), "");
  auto asked = argsOf("main_get_buildin_option");
  // Two name lines were made but the option was asked for once, so its value is kept after the
  // first read. Counting by argument leaves out questions about other options.
  EXPECT_EQ(std::count(asked.begin(), asked.end(), nlohmann::json::array({"hide-username-on-card"})), 1);
}

TEST_F(PeerCardTest, PlatformColourAndIcon) {
  const Peer p = peer(R"({"id":"42","platform":"Linux"})");
  // The colour is derived from the ID and the platform joined together, "42Linux", so it stays the
  // same for a peer whatever its alias.
  EXPECT_EQ(peer_card::platformColor(p).rgba(), common::str2color("42Linux", 127));
  EXPECT_EQ(peer_card::platformColor(p).alpha(), 127);
  struct Case {
    const char* platform;
    const char* asset;
  };
  // The space matters: "Mac OS" gives the mac asset, "macOS" the win one.
  for (const Case& c : {Case{"Mac OS", "mac"}, Case{"macOS", "win"}, Case{"windows", "win"}, Case{"Windows", "win"},
                        Case{"Linux", "linux"}, Case{"Android", "android"}}) {
    EXPECT_EQ(common::platformAssetName(c.platform), c.asset) << c.platform;
    // Two points are probed because an icon may have a gap at its centre; the check fails only
    // when both are transparent.
    EXPECT_FALSE(common::getPlatformImage(c.platform, 30).toImage().pixelColor(15, 15).alpha() == 0 &&
                 common::getPlatformImage(c.platform, 30).toImage().pixelColor(14, 10).alpha() == 0)
        << c.platform << " draws something";
  }
  const QImage empty = common::getPlatformImage("", 30).toImage();
  // An empty platform still gives a picture of the requested size, fully clear at its centre, so a
  // layout keeps its room.
  EXPECT_EQ(empty.size(), QSize(30, 30));
  EXPECT_EQ(empty.pixelColor(15, 15).alpha(), 0);
}

TEST_F(PeerCardTest, ADoubleClickConnectsUnlessMultiSelecting) {
  auto& tabs = *ffi().peerTabModel;
  const Peer p = peer(R"({"id":"123 456 789","platform":"Linux"})");
  // The peer is cached in the tab model as well, since the selection is read back from that model
  // further down.
  tabs.setCurrentTabCachedPeers({p});
  test_support::pumpFor(20ms);
  PeerCard card(window(), p, PeerTabIndex::recent);
  card.resize(220, 140);
  click(&card, QPoint(60, 40), true);
  ASSERT_TRUE(test_support::pumpUntil([] { return !argsOf("main_handle_relay_id").empty(); }));
  // The spaces in the ID are gone by the time it reaches the core.
  EXPECT_EQ(argsOf("main_handle_relay_id").at(0), nlohmann::json::array({"123456789"}));
  EXPECT_TRUE(tabs.selectedPeers().empty());

  tabs.setMultiSelectionMode(true);
  click(&card, QPoint(60, 40));
  // The first click in this mode turns the selection on.
  EXPECT_TRUE(tabs.isPeerSelected("123 456 789"));
  click(&card, QPoint(60, 40), true);  // a press and a double press: two toggles, no session
  test_support::pumpFor(50ms);
  // Still the one call from before the mode was switched on. The two toggles went off and on
  // again, so the peer ends up selected.
  EXPECT_EQ(argsOf("main_handle_relay_id").size(), 1u);
  EXPECT_TRUE(tabs.isPeerSelected("123 456 789"));
}

TEST_F(PeerCardTest, HoverTextsOfTheDotAndTheTags) {
  Peer tagged = peer(R"({"id":"1","tags":["a","b"]})");
  tagged.online = true;
  PeerCard card(window(), tagged, PeerTabIndex::ab);
  card.resize(220, 140);
  EXPECT_EQ(card.toolTipAt(card.dotRect().center()), "Online");
  EXPECT_EQ(card.toolTipAt(QPoint(100, 40)), "Tags: a, b");
  // The same card is given another peer, which shows that the texts are worked out when asked for
  // and not kept from the first one.
  card.setPeer(peer(R"({"id":"1"})"));
  EXPECT_EQ(card.toolTipAt(card.dotRect().center()), "Offline");
  EXPECT_EQ(card.toolTipAt(QPoint(100, 40)), "");
}

void moveTo(QWidget* widget, QPoint at) {
  QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton, {});
  QApplication::sendEvent(widget, &move);
}

// The name line and the note are cut on a card; at rest over them for a second their whole text shows, as
// the dot's state does over the dot; elsewhere the tags.
TEST_F(PeerCardTest, HoverTextsShowTheWholeNameLineAndNoteAfterASecond) {
  Peer noted = peer(R"({"id":"1","username":"ann","hostname":"a-very-long-host-name-that-is-cut.example.org",)"
                    R"("note":"the desk by the north window, second floor, left of the printer","tags":["a","b"]})");
  noted.online = true;
  engine::ManualClock clock;  // the second of rest, whatever the machine's load
  for (PeerUiType look : {PeerUiType::grid, PeerUiType::list}) {
    SCOPED_TRACE(static_cast<int>(look));
    // Set before the card is made, as the places of the name line, note and dot are read from it
    // right after.
    peer_card::peerCardUiType(window()).set(look);
    PeerCard card(window(), noted, PeerTabIndex::ab);
    card.resize(220, look == PeerUiType::grid ? 140 : 45);
    card.show();
    struct Case {
      const char* name;
      QPoint at;
      QString text;
    };
    // The last point lies 3 px below the top edge at half width, clear of the other three, and
    // gets the tags.
    for (const Case& c : {Case{"name line", card.nameRect().center(), "ann@a-very-long-host-name-that-is-cut.example.org"},
                          Case{"note", card.noteRect().center(), noted.note},
                          Case{"dot", card.dotRect().center(), "Online"},
                          Case{"elsewhere", QPoint(card.width() / 2, 3), "Tags: a, b"}}) {
      SCOPED_TRACE(c.name);
      moveTo(&card, c.at);
      clock.advance(999ms);
      // The tip of the previous case may still be up, so only this case's own text counts as too
      // early.
      EXPECT_FALSE(QToolTip::isVisible() && QToolTip::text() == c.text) << "not before a second";
      // Completes the 1000 ms of rest. The tip is then awaited by handling events, since the clock
      // alone doesn't put it on screen.
      clock.advance(1ms);
      EXPECT_TRUE(test_support::pumpUntil([&] { return QToolTip::isVisible() && QToolTip::text() == c.text; }))
          << "shown: " << QToolTip::text().toStdString();
    }
    // Leaving the card has to hide the tip, which also keeps it from leaking into the next look.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&card, &leave);
    EXPECT_TRUE(test_support::pumpUntil([] { return !QToolTip::isVisible(); }));
  }
}

double contrastIn(const QImage& image, const QRect& rect) {
  return norvane_test::textContrastIn(image, rect, common::contrastRatio);
}

// Every text of a card reads at 4.5:1 or better on what the card draws under it, in both looks and themes,
// also for peers whose colour is pale.
TEST_F(PeerCardTest, CardTextsReadAtFourAndAHalfToOneInBothThemes) {
  const Peer shown = peer(R"({"id":"123456789","username":"anna","hostname":"studio-mac","platform":"Mac OS",)"
                          R"("note":"front desk"})");
  for (const bool dark : {false, true}) {
    for (PeerUiType look : {PeerUiType::grid, PeerUiType::tile}) {
      SCOPED_TRACE(std::string(dark ? "dark " : "light ") + (look == PeerUiType::grid ? "grid" : "tile"));
      peer_card::peerCardUiType(window()).set(look);
      common::MyTheme::shell(window()).mode.set(dark ? common::ThemeMode::dark : common::ThemeMode::light);
      QWidget page;  // as the window's shell gives it its look
      // The mode is set on the window and the matching theme on the page, so the colours the card
      // picks and those it inherits agree.
      common::applyTheme(page, dark ? common::MyTheme::darkTheme() : common::MyTheme::lightTheme());
      page.setAutoFillBackground(true);
      // A child of the page, which owns and deletes it.
      auto* card = new PeerCard(window(), shown, PeerTabIndex::ab, &page);
      card->resize(220, look == PeerUiType::grid ? 140 : 42);
      // The card sits at the page's origin and fills it, so the card's rectangles can be used
      // unchanged on the page's image. Grabbing the page includes the background behind the card's
      // clear parts.
      page.resize(card->size());
      const QImage image = page.grab().toImage();
      EXPECT_GE(contrastIn(image, card->titleRect()), common::kReadableContrast) << "title";
      EXPECT_GE(contrastIn(image, card->nameRect()), common::kReadableContrast) << "name line";
      EXPECT_GE(contrastIn(image, card->noteRect()), common::kReadableContrast) << "note";
    }
  }
}

TEST_F(PeerCardTest, TheMoreButtonKeepsTheMenuAnchor) {
  PeerCard card(window(), peer(R"({"id":"1"})"), PeerTabIndex::fav);
  card.resize(220, 140);
  const QPoint more = card.moreRect().center();
  click(&card, more);
  // The anchor is a bare point with no size, at the spot of the click in the window's coordinates.
  EXPECT_EQ(card.menuAnchor().size(), QSize(0, 0));
  EXPECT_EQ(card.menuAnchor().topLeft(), card.mapTo(card.window(), more));
  material_mod_popup_menu::MenuBody* menu = nullptr;
  // The menu opens some time after the click, so it is awaited before its entries are read.
  ASSERT_TRUE(test_support::pumpUntil([&] { return (menu = openMenu(window())) != nullptr; }));
  ASSERT_FALSE(openMenuItems(window()).empty());
  EXPECT_EQ(itemText(openMenuItems(window()).front()), "Connect") << "the card's menu opens at its head";
  menu->close();
  // The card is a local variable, so the menu opened from it has to be gone before the test
  // returns.
  EXPECT_TRUE(test_support::pumpUntil([&] { return !openMenu(window()); }));
}

}  // namespace
