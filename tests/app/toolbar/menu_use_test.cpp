// Using the toolbar's menus as a user does: with the keyboard, choices that are there again at the next opening
// and in the next session with the peer, rows that open dialogs, and menus beside a bar on any edge.
#include <QTest>

#include "common/theme.h"
#include "common/widgets/remote_input/raw_key_focus_scope.h"
#include "desktop/widgets/remote_toolbar/drag_handle.h"
#include "desktop/widgets/remote_toolbar/toolbar_state.h"
#include "display_fixture.h"

using namespace toolbar_test;

namespace {

namespace mm = material_mod_popup_menu;

// Drives the toolbar's menus with real key and mouse events and checks both what is shown and
// which calls reach the scripted core. A test usually opens a menu by name, acts on an entry, then
// opens the menu again to see it built from the state the choice left behind. Calls are counted
// before and after an action, so earlier traffic does not matter. Two parameterised suites repeat
// the geometry checks with the bar docked on each of the four edges.
std::string rectText(const QRect& r) {
  return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
         std::to_string(r.height());
}

class MenuUseTest : public DisplayMenuTest {
 protected:
  // The keyboard goes to the session, as after a click on its picture.
  void giveSessionKeys() {
    // Focus may arrive only after events are handled, so the wait keeps a following key from going
    // to the previous holder.
    remote->keyScope()->setFocus();
    ASSERT_TRUE(test_support::pumpUntil([&] { return remote->keyScope()->hasFocus(); }));
  }
  // A key as the window delivers it: to whatever has the focus.
  void key(Qt::Key k) {
    // Sent to the native window and not to a chosen widget, so Qt's own focus rules pick the
    // receiver. A key that leaks past a menu to the session would therefore be noticed.
    QTest::keyClick(window().view()->windowHandle(), k);
    test_support::pumpFor(50ms);
  }
  // Press and release are counted apart: one key click that reaches the session adds 2.
  size_t keysToPeer() { return count("session_handle_ui_key_event"); }
  // The menu whose button is that one, opened; for a submenu row, that submenu too.
  void openAt(const std::string& menu, const std::string& submenu) {
    // Whatever an earlier step left open goes first, so callers can use this to reopen a menu and
    // read it afresh.
    closeMenusIfOpen();
    if (menu == "displayMenu") {
      openDisplay();
    } else {
      openMenu(menu.c_str());
    }
    if (!submenu.empty()) {
      // The row may turn up later than the menu itself. A failed ASSERT here ends this helper but
      // not the test that called it, so callers check the entry they need.
      ASSERT_TRUE(test_support::pumpUntil([&] { return entry(submenu) != nullptr; }, 2s)) << submenu;
      openSubmenu(submenu);
    }
  }
  // Whether the entry shows itself chosen: a ticked check box or a selected radio.
  std::optional<bool> chosen(const std::string& name) {
    // Polls for up to 2 s. The result is nullopt both for an entry that never appears and for one
    // that is neither check box nor radio; a check box without a value counts as unticked.
    remote_toolbar::ToolbarMenuItem* shown = nullptr;
    if (!test_support::pumpUntil([&] { return (shown = entry(name)) != nullptr; }, 2s)) return std::nullopt;
    if (auto check = dynamic_cast<remote_toolbar::CkbMenuButton*>(shown)) return check->value().value_or(false);
    if (auto radio = dynamic_cast<remote_toolbar::RdoMenuButton*>(shown)) return radio->selected();
    return std::nullopt;
  }
  // The tab goes and a new one opens a new session with the same peer.
  void newSessionWithThePeer() {
    // The order matters: menus close while their page still exists, the fixture gives up its hold
    // on the session, and then the page is deleted. The two pointers are cleared at once, because
    // events are pumped before the new page replaces them.
    closeMenusIfOpen();
    ffi.reset();
    delete page;
    page = nullptr;
    remote = nullptr;
    test_support::pumpFor(100ms);
    openInView({1200, 800});
    ASSERT_TRUE(barShown());
    // Taken from the new page; any reference a test kept to the former session is out of date from
    // here on.
    ffi = remote->ffi();
    // Both the peer's information and its first picture have to be in before callers open menus
    // again.
    ASSERT_TRUE(test_support::pumpUntil([&] { return ffi->ffiModel->pi->infoReceived.get(); }));
    ASSERT_TRUE(test_support::pumpUntil([&] { return !ffi->ffiModel->waitingForFirstImage.get(); }, 5s));
    test_support::pumpFor(100ms);
  }
  // The empty prefix matches every shown entry, so an open submenu counts as well.
  bool menuShown() { return !shownEntries("").empty(); }
};

TEST_F(MenuUseTest, EscapeClosesTheInnermostLevelOfEachMenuAndNoKeyReachesThePeer) {
  // Taken once for the whole test, so a single comparison further down covers all the Escapes,
  // those of the loop and those of the submenu part.
  const size_t before = keysToPeer();
  for (const char* menu : {"controlMenu", "displayMenu", "keyboardMenu"}) {
    giveSessionKeys();
    openAt(menu, "");
    ASSERT_TRUE(menuShown()) << menu;
    key(Qt::Key_Escape);
    EXPECT_TRUE(test_support::pumpUntil([&] { return !menuShown(); }, 1s)) << menu << " stayed open";
    EXPECT_TRUE(remote->keyScope()->hasFocus()) << "the session has the keyboard again after " << menu;
  }
  giveSessionKeys();
  openAt("displayMenu", "codec");
  ASSERT_NE(entry("codec:vp8"), nullptr) << "the Codec submenu from what the core offers";
  key(Qt::Key_Escape);
  // The first Escape may take away the Codec level alone; the second one closes the Display menu
  // under it.
  EXPECT_TRUE(test_support::pumpUntil([&] { return entry("codec:vp8") == nullptr; }, 1s));
  EXPECT_NE(entry("view:original"), nullptr) << "the Display menu stays";
  key(Qt::Key_Escape);
  EXPECT_TRUE(test_support::pumpUntil([&] { return !menuShown(); }, 1s));
  EXPECT_EQ(keysToPeer(), before) << "no Escape went to the peer";
  // Shows that the key route to the peer was working all along, so the unchanged count above is
  // not just a dead route. The click adds 2, its press and its release.
  key(Qt::Key_A);
  EXPECT_TRUE(test_support::pumpUntil([&] { return keysToPeer() == before + 2; })) << "later keys go to the peer";
}

TEST_F(MenuUseTest, ArrowKeysAndEnterChooseAnEntryInsideAMenuSection) {
  giveSessionKeys();
  openAt("keyboardMenu", "");
  ASSERT_TRUE(test_support::pumpUntil([&] { return entry("mode:map") != nullptr; }, 2s));
  // Finds the highlighted entry by its "menuCurrent" property; an empty string means that none is
  // highlighted.
  auto current = [&] {
    for (const std::string& name : shownEntries("")) {
      if (entry(name)->property("menuCurrent").toBool()) return name;
    }
    return std::string();
  };
  const std::vector<std::string> entries = shownEntries("");
  ASSERT_GE(entries.size(), 2u);
  ASSERT_EQ(entries[0], "mode:map");
  // Nothing is highlighted at first: the first Down lands on entries[0], the second on entries[1].
  // The Up below then returns to "mode:map", which is what Return chooses.
  key(Qt::Key_Down);
  key(Qt::Key_Down);
  EXPECT_EQ(current(), entries[1]) << "down twice, from a section of radios into the next section";
  key(Qt::Key_Up);
  EXPECT_EQ(current(), "mode:map");
  // Counted just before Return, so a call made while moving through the entries would not pass for
  // the choice.
  const size_t sets = count("session_set_keyboard_mode");
  key(Qt::Key_Return);
  ASSERT_TRUE(test_support::pumpUntil([&] { return count("session_set_keyboard_mode") == sets + 1; }));
  EXPECT_EQ(argsOf("session_set_keyboard_mode").back()[1], "map");
  EXPECT_TRUE(test_support::pumpUntil([&] { return !menuShown(); }, 1s));
}

// Each row is chosen, its menu opened again, and the row shows the choice; so does a new session with the peer.
TEST_F(MenuUseTest, EveryChoiceReadsBackAfterReopeningAndInANewSession) {
  struct Row {
    std::string menu, submenu, entry;
  };
  // An empty submenu means that the entry stands in the menu itself. The rows must not undo one
  // another, because the last loop checks all of them against the values recorded on the way.
  const std::vector<Row> rows = {
      {"keyboardMenu", "", "mode:map"},
      {"keyboardMenu", "", "toggle:" + tr("Reverse mouse wheel")},
      {"keyboardMenu", "", "toggle:" + tr("swap-left-right-mouse")},
      {"displayMenu", "", "view:original"},
      {"displayMenu", "", "display:" + tr("Show quality monitor")},
      {"displayMenu", "", "display:" + tr("Mute")},
      {"displayMenu", "imageQuality", "quality:low"},
      {"displayMenu", "codec", "codec:vp8"},
  };
  // Keyed by entry name alone, which works while no two rows share a name.
  std::map<std::string, bool> wanted;
  for (const Row& row : rows) {
    openAt(row.menu, row.submenu);
    const std::optional<bool> before = chosen(row.entry);
    ASSERT_TRUE(before.has_value()) << row.entry << " among " << ::testing::PrintToString(shownEntries(""));
    choose(row.entry);
    closeMenusIfOpen();
    test_support::pumpFor(100ms);
    openAt(row.menu, row.submenu);
    // A chosen radio ends up selected whatever it was before, while a check box flips: unticked
    // before means ticked is expected now.
    wanted[row.entry] = dynamic_cast<remote_toolbar::RdoMenuButton*>(entry(row.entry)) ? true : !*before;
    EXPECT_EQ(chosen(row.entry), wanted[row.entry]) << row.entry << " at the next opening";
  }
  // The values now have to come from what was stored, as the page and session that took the
  // choices are gone.
  newSessionWithThePeer();
  for (const Row& row : rows) {
    openAt(row.menu, row.submenu);
    EXPECT_EQ(chosen(row.entry), wanted[row.entry]) << row.entry << " in a new session with the peer";
  }
}

TEST_F(MenuUseTest, BlockingInputShowsOnlyWhatTheCoreTook) {
  shape({.permissions = {{"block_input", true}}});
  const std::string block = "control:" + tr("Block user input");
  const size_t toggles = count("session_toggle_option");
  // The answers are used in order: the first toggle fails and the second succeeds, so making the
  // same choice twice shows both outcomes.
  standin::control::scriptInTurn("session_toggle_option", {standin::Failure{"refused", "the peer refused", nullptr}, standin::Answer{nullptr}});
  openAt("controlMenu", "");
  choose(block);
  test_support::pumpFor(200ms);
  openAt("controlMenu", "");
  EXPECT_NE(entry(block), nullptr) << "a refused block leaves the input unblocked: "
                                   << ::testing::PrintToString(shownEntries("control:"));
  // Confirms that the refused choice did reach the core and was not dropped on the way.
  ASSERT_EQ(count("session_toggle_option"), toggles + 1);
  choose(block);
  ASSERT_TRUE(test_support::pumpUntil([&] { return count("session_toggle_option") == toggles + 2; }));
  test_support::pumpFor(200ms);
  openAt("controlMenu", "");
  // The label follows the core's answer, which an open menu follows too.
  EXPECT_TRUE(test_support::pumpUntil([&] { return !shownEntries("control:" + tr("Unblock user input")).empty(); }));
  // The wait above is satisfied by one or more such entries; this rules out a second one.
  EXPECT_EQ(shownEntries("control:" + tr("Unblock user input")).size(), 1u) << "the label follows the core";
}

TEST_F(MenuUseTest, AScreenshotTheCoreRefusedLeavesNoPendingState) {
  standin::control::scriptInTurn("session_take_screenshot", {standin::Failure{"no picture", "no picture taken", nullptr}, standin::Answer{nullptr}});
  openAt("controlMenu", "");
  choose("control:" + tr("Take screenshot"));
  test_support::pumpFor(200ms);
  // The timer marks a screenshot as pending, so it must stay null after a refused request and, as
  // checked below, be set after an accepted one.
  EXPECT_EQ(ffi->ffiModel->screenshotTimer, nullptr);
  openAt("controlMenu", "");
  EXPECT_NE(entry("control:" + tr("Take screenshot")), nullptr);
  choose("control:" + tr("Take screenshot"));
  ASSERT_TRUE(test_support::pumpUntil([&] { return ffi->ffiModel->screenshotTimer != nullptr; }));
  openAt("controlMenu", "");
  remote_toolbar::ToolbarMenuItem* pending = entry("control:" + tr("Taking screenshot") + " ...");
  ASSERT_NE(pending, nullptr);
  EXPECT_FALSE(pending->isEnabled());
  // Drawn in the theme's disabled colour: its darkest text is no darker than that colour on the menu.
  const QImage shot = pending->grab().toImage();
  // Starts at white and keeps the lowest grey found. Pixels with an alpha of 200 or less are
  // skipped, since the colour stored under a nearly transparent pixel is not what one sees.
  int darkest = 255;
  for (int y = 0; y < shot.height(); ++y) {
    for (int x = 0; x < shot.width(); ++x) {
      const QColor c = shot.pixelColor(x, y);
      if (c.alpha() > 200) darkest = std::min(darkest, qGray(c.rgb()));
    }
  }
  const QColor disabled = common::MyTheme::lightTheme().disabledText;
  // The grey of the disabled colour blended over white. Black at 38 % opacity, for instance, gives
  // 255 - 255 * 0.38 = 158, and the check below then accepts 146 or more. Lighter text passes, as
  // only text that is too dark would look enabled.
  const int expected = qRound(255 - (255 - qGray(disabled.rgb())) * disabled.alphaF());
  EXPECT_GE(darkest, expected - 12) << "the label is drawn darker than the disabled colour";
}

TEST_F(MenuUseTest, ARowThatOpensADialogClosesEveryMenuLevelFirst) {
  openAt("controlMenu", "");
  QWidget* pencil = shown("osPasswordEdit");
  ASSERT_NE(pencil, nullptr) << ::testing::PrintToString(shownEntries(""));
  click(pencil);
  ASSERT_TRUE(test_support::pumpUntil([&] { return dialogButton("OK") != nullptr; }, 2s)) << "the dialog opened";
  EXPECT_FALSE(menuShown()) << "no menu over the dialog";
  QWidget* ok = dialogButton("OK");
  // Asks which widget is topmost at the button's centre. A menu level still lying over the dialog
  // would be returned instead of the button or one of its children.
  QWidget* under = QApplication::widgetAt(ok->mapToGlobal(ok->rect().center()));
  EXPECT_TRUE(under == ok || ok->isAncestorOf(under)) << "the dialog takes the pointer";
}

// The parameter is the name of an edge, stored as the peer's toolbar edge before the session
// starts, so the first bar shown is already docked there.
class SideBarMenuTest : public MenuUseTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    MenuUseTest::SetUp();
    // Within the test screen, so that the pointer reaches a bar on the right edge.
    window().view()->resize(780, 560);
    test_support::pumpFor(200ms);
  }
  void beforeSessionStarts() override {
    // Docking on several edges has to be allowed as well as the edge chosen, and both are written
    // before the toolbar exists.
    run(models::platformFFI(window()).ffiBind().mainSetLocalOption("allow-multi-edge-toolbar-dock", "Y"));
    run(models::platformFFI(window()).ffiBind().mainSetPeerOption(kPeer, "remote-menubar-edge", GetParam()));
  }
};

TEST_P(SideBarMenuTest, AMenuOpensBesideTheBarAndLeavesItsButtonsInView) {
  // Without this check, an ignored option would leave the bar on one edge and the cases would all
  // measure the same layout.
  ASSERT_EQ(remote_toolbar::edgeText(toolbar()->edge()), GetParam());
  QWidget* bar = toolbar()->bar();
  ASSERT_NE(bar, nullptr);
  openAt("displayMenu", "");
  QWidget* body = bodyOf("view:original");
  ASSERT_NE(body, nullptr);
  QWidget* covered = common::windowOverlay(window())->covered();
  // Both rectangles are mapped into the widget under the overlay, as they can be compared only in
  // one coordinate system.
  const QRect menu(body->mapTo(covered, QPoint()), body->size());
  const QRect barRect(bar->mapTo(covered, QPoint()), bar->size());
  EXPECT_FALSE(menu.intersects(barRect))
      << "the menu covers the bar: " << rectText(menu) << " over " << rectText(barRect);
  EXPECT_TRUE(covered->rect().contains(menu)) << "the menu stays on the screen";
  // On the side of the bar that faces the middle of the page.
  const std::map<std::string, bool> beside = {{"top", menu.top() > barRect.bottom()},
                                              {"left", menu.left() > barRect.right()},
                                              {"bottom", menu.bottom() < barRect.top()},
                                              {"right", menu.right() < barRect.left()}};
  // All four relations are computed, but just the one for this edge is asserted. QRect's bottom()
  // and right() name the last pixel inside, so touching is allowed: a bar at y 0 of height 40 has
  // bottom 39, and a menu starting at 40 passes.
  EXPECT_TRUE(beside.at(GetParam())) << rectText(menu) << " beside " << rectText(barRect);
}

INSTANTIATE_TEST_SUITE_P(Edges, SideBarMenuTest, ::testing::Values("top", "left", "bottom", "right"));

// A suite of its own with the same set-up, so that its test is instantiated separately from the
// one above.
class SideBarSubmenuTest : public SideBarMenuTest {};

// A submenu lies beside its parent's edge, over neither the parent (its border included) nor the bar.
TEST_P(SideBarSubmenuTest, ASubmenuOpensBesideItsParentAndClearOfTheBar) {
  ASSERT_EQ(remote_toolbar::edgeText(toolbar()->edge()), GetParam());
  QWidget* covered = common::windowOverlay(window())->covered();
  auto rectOf = [&](QWidget* widget) { return QRect(widget->mapTo(covered, QPoint()), widget->size()); };
  const QRect barRect = rectOf(toolbar()->bar());
  for (const auto& [submenu, row] : {std::pair{"imageQuality", "quality:low"}, std::pair{"codec", "codec:vp8"}}) {
    openAt("displayMenu", submenu);
    ASSERT_TRUE(test_support::pumpUntil([&] { return entry(row) != nullptr; }, 2s)) << submenu;
    test_support::pumpFor(50ms);  // laid out
    QWidget* parent = bodyOf("view:original");
    QWidget* body = bodyOf(row);
    // Different bodies prove that the row stands in a submenu and not in the Display menu itself.
    ASSERT_TRUE(parent && body && parent != body) << submenu;
    const QRect parentRect = rectOf(parent), menu = rectOf(body);
    EXPECT_FALSE(menu.intersects(parentRect)) << submenu << " covers its parent: " << rectText(menu) << " over "
                                              << rectText(parentRect);
    EXPECT_FALSE(menu.intersects(barRect)) << submenu << " covers the bar";
    // Touching without overlap, on either side. A parent at x 100 and 200 wide has right() 299, so
    // a submenu to its right must start at 300.
    EXPECT_TRUE(menu.left() == parentRect.right() + 1 || menu.right() + 1 == parentRect.left())
        << submenu << " stands apart from its parent";
    EXPECT_TRUE(covered->rect().contains(menu)) << submenu << " leaves the screen";
  }
}

INSTANTIATE_TEST_SUITE_P(Edges, SideBarSubmenuTest, ::testing::Values("top", "left", "bottom", "right"));

TEST_F(MenuUseTest, TheStoredCollapsedStateSaysWhatIsShown) {
  // Reads the option from the core at every call, so it can be polled while a click is still being
  // handled.
  auto stored = [&] {
    return models::platformFFI(window()).ffiBind().sessionGetToggleOptionSync(ffi->sessionId, "collapse_toolbar");
  };
  ASSERT_FALSE(stored());
  // An auto-hide collapses the bar and stores nothing.
  toolbar()->state()->collapse.set(true);
  // A root without a bar is the collapsed state, in which the handle remains and can be clicked.
  ASSERT_TRUE(test_support::pumpUntil([&] { return toolbar()->root() && !toolbar()->bar(); }));
  click(toolbar()->handle()->collapseButton());
  ASSERT_TRUE(test_support::pumpUntil([&] { return toolbar()->bar() != nullptr; }));
  // An option that stays unset gives no event to wait for, so time is allowed for a wrong store to
  // show up.
  test_support::pumpFor(200ms);
  EXPECT_FALSE(stored()) << "expanding stores not collapsed";
  click(toolbar()->handle()->collapseButton());
  EXPECT_TRUE(test_support::pumpUntil([&] { return stored(); })) << "collapsing stores collapsed";
  click(toolbar()->handle()->collapseButton());
  EXPECT_TRUE(test_support::pumpUntil([&] { return !stored(); }));
  // The stored value is false by now, after the last expanding click, and that is what the new
  // session starts from.
  newSessionWithThePeer();
  EXPECT_NE(toolbar()->bar(), nullptr) << "a new session opens expanded";
}

}  // namespace
