// The Display menu's privacy-mode items and "Virtual display" submenu.
#include <QLabel>
#include <QToolButton>

#include "common/dialog_manager.h"
#include "common/msg_box.h"
#include "desktop/pages/remote_page.h"
#include "engine/manual_clock.h"
#include "models/ffi_model.h"
#include "display_fixture.h"

using namespace toolbar_test;

namespace {

// Shapes the scripted peer and the shared privacy state, opens the real Display menu on them, then
// checks which privacy and virtual-display rows show, whether they can be used and what the
// session calls carry. The usual order is shape, then feature flag or privacy state, then
// openDisplay, because the menu reads its sections as it opens; a few steps change the state under
// an open menu to see the rows follow. The state is shared per window and peer, so it lasts from
// one step to the next until the base fixture's TearDown empties it. Recorded calls also add up
// over a whole test.
const nlohmann::json kMagOnly = nlohmann::json::array({{"privacy_mode_impl_mag", "privacy_mode_impl_mag_tip"}});
// Each pair holds the implementation's key, which is what the toggle call sends and the state
// stores, then the translation key of its row label.
const nlohmann::json kTwoImpls = nlohmann::json::array(
    {{"privacy_mode_impl_mag", "privacy_mode_impl_mag_tip"},
     {"privacy_mode_impl_exclude_from_capture", "privacy_mode_impl_virtual_display_tip"}});

class DisplayPrivacyTest : public DisplayMenuTest {
 protected:
  // An empty string means privacy mode is off; otherwise it is the key of the implementation in
  // use. An open menu follows the write once the loop turns.
  void privacyState(const std::string& impl) { shared_state::PrivacyModeState.find(window(), kPeer).set(impl); }
  // The tag is computed from the session and the dialog's type, title and text, so these must
  // match the dialog word for word or the lookup finds nothing.
  std::string switchFirstTag() const {
    return common::msgBoxTag(ffi->sessionId, "custom-nook-nocancel-hasclose", "info",
                             "Please switch to Display 1 first", "");
  }
  bool switchFirstShown() { return ffi->dialogManager().existing(switchFirstTag()); }
  // A press straight at the button: the offscreen screen is smaller than the window, so nothing is found under it.
  void press(QWidget* button) {
    // A failed assertion leaves only this helper, not the calling test; it keeps the click from
    // reaching a null button.
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    test_support::pumpFor(20ms);
  }
};

TEST_F(DisplayPrivacyTest, ThePrivacySectionNeedsTheFeatureAndKeyboardUnlessItIsOn) {
  struct Case {
    const char* name;
    bool feature;
    bool keyboard;
    const char* state;
    bool shown;
  };
  // The rows follow (feature and keyboard) or state not empty. The fourth has no keyboard but a
  // state, so the item stays and privacy mode can still be turned off.
  const std::vector<Case> cases = {
      {"feature and keyboard", true, true, "", true},
      {"no feature, privacy off", false, true, "", false},
      {"no keyboard, privacy off", true, false, "", false},
      {"on while the keyboard was revoked", true, false, "privacy_mode_impl_mag", true},
      {"on without the feature", false, false, "privacy_mode_impl_mag", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shape({.permissions = {{"keyboard", c.keyboard}}});
    ffi->ffiModel->pi->features.privacyMode = c.feature;
    // Written even when empty, since a state left by the case before would show the section by
    // itself.
    privacyState(c.state);
    openDisplay();
    // openDisplay returns only after the last read section shows, so a missing entry here is one
    // left out, not one still loading.
    EXPECT_EQ(entry("privacy:" + tr("Privacy mode")) != nullptr, c.shown);
    closeMenus();
  }
}

TEST_F(DisplayPrivacyTest, TurningOnIsCheckedAgainstTheShownDisplay) {
  struct Case {
    const char* name;
    const char* version;
    int display;
    bool multiUi;
    bool allowed;
  };
  // Display 0 passes unless the session is multi-UI; display 1 passes only with the newer version.
  // So 1.4.7 is refused on display 1, and on display 0 as well once multiUi is true.
  const std::vector<Case> cases = {
      {"1.4.7 on the second display", "1.4.7", 1, false, false},
      {"1.4.8 switches displays under the magnifier", "1.4.8", 1, false, true},
      {"the first display of a session that is not multi-UI", "1.4.7", 0, false, true},
      {"the first display of a multi-UI session", "1.4.7", 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shape({.version = c.version, .additions = {{"supported_privacy_mode_impl", kMagOnly}}});
    ffi->ffiModel->pi->features.privacyMode = true;
    ffi->ffiModel->pi->currentDisplay = c.display;
    standin::control::script("session_is_multi_ui_session", standin::Answer{c.multiUi});
    // Earlier cases have already sent calls, so each case compares with its own starting count:
    // the third starts at 1 and waits for 2.
    const size_t sent = count("session_toggle_privacy_mode");
    openDisplay();
    // With a list of one the row carries the general label, not the implementation's own tip.
    choose("privacy:" + tr("Privacy mode"));
    if (c.allowed) {
      ASSERT_TRUE(test_support::pumpUntil([&] { return count("session_toggle_privacy_mode") == sent + 1; }));
      EXPECT_EQ(argsOf("session_toggle_privacy_mode").back(),
                (nlohmann::json{sessionText(), "privacy_mode_impl_mag", true}));
      EXPECT_FALSE(switchFirstShown());
    } else {
      // Waiting for the dialog first means the choice has been handled by the time the count is
      // compared.
      ASSERT_TRUE(test_support::pumpUntil([&] { return switchFirstShown(); }));
      EXPECT_EQ(count("session_toggle_privacy_mode"), sent) << "nothing is sent";
      // The tag is the same for each case, so a dialog left standing would be found again in the
      // next one.
      ffi->dialogManager().dismissAll();
    }
    closeMenusIfOpen();
  }
  ffi->ffiModel->pi->currentDisplay = 0;
}

TEST_F(DisplayPrivacyTest, ThePrivacyItemsFollowTheImplementationsAndThePermission) {
  // A reference, so later reads see what a click stamped; "before" and "stamped" are copies to
  // compare it with.
  auto& toggledAt = desktop::privacyModeToggledAt(window());
  // No list: one item that toggles the session option.
  shape({});
  ffi->ffiModel->pi->features.privacyMode = true;
  const auto before = toggledAt;
  openDisplay();
  choose("privacy:" + tr("Privacy mode"));
  ASSERT_TRUE(test_support::pumpUntil([&] { return !argsOf("session_toggle_option").empty(); }));
  EXPECT_EQ(argsOf("session_toggle_option").back(), (nlohmann::json{sessionText(), "privacy-mode"}));
  EXPECT_GT(toggledAt, before) << "a toggle stamps the window's clock";
  // Without a list the item goes through the general option call, never through the one that names
  // an implementation.
  EXPECT_EQ(count("session_toggle_privacy_mode"), 0u);

  // An empty list: no item.
  shape({.additions = {{"supported_privacy_mode_impl", nlohmann::json::array()}}});
  openDisplay();
  EXPECT_TRUE(shownEntries("privacy:").empty());
  EXPECT_EQ(entry("privacyMode"), nullptr);

  // Several: a submenu of one item each, ticked by the state; turning one off sends it with false.
  shape({.version = "1.4.8", .additions = {{"supported_privacy_mode_impl", kTwoImpls}}});
  privacyState("privacy_mode_impl_exclude_from_capture");
  openDisplay();
  openSubmenu("privacyMode");
  const std::vector<std::string> both = {tr("privacy_mode_impl_mag_tip"), tr("privacy_mode_impl_virtual_display_tip")};
  ASSERT_EQ(shownEntries("privacy:"), both);
  // A missing row counts as unticked too, which is why the list of rows is asserted before this is
  // used.
  auto ticked = [&](const std::string& label) {
    auto check = dynamic_cast<remote_toolbar::CkbMenuButton*>(entry("privacy:" + label));
    return check && check->value() == true;
  };
  EXPECT_FALSE(ticked(both[0]));
  EXPECT_TRUE(ticked(both[1]));
  const auto stamped = toggledAt;
  // Lets time pass, as the strict comparison below would fail on two equal stamps.
  test_support::pumpFor(5ms);
  choose("privacy:" + both[1]);
  ASSERT_TRUE(test_support::pumpUntil([&] { return count("session_toggle_privacy_mode") == 1; }));
  EXPECT_EQ(argsOf("session_toggle_privacy_mode").back(),
            (nlohmann::json{sessionText(), "privacy_mode_impl_exclude_from_capture", false}));
  EXPECT_GT(toggledAt, stamped);

  // Without the permission only the one in use is listed, and it can be turned off.
  shape({.version = "1.4.8", .additions = {{"supported_privacy_mode_impl", kTwoImpls}},
         .permissions = {{"privacy_mode", false}}});
  openDisplay();
  EXPECT_EQ(entry("privacyMode"), nullptr) << "a single entry stands in the menu itself";
  // Two implementations filtered down to one keep the tip as label, unlike a list that had one
  // from the start.
  EXPECT_EQ(shownEntries("privacy:"), (std::vector<std::string>{both[1]}));
  EXPECT_TRUE(ticked(both[1]));
  EXPECT_TRUE(isEnabled("privacy:" + both[1]));
}

TEST_F(DisplayPrivacyTest, WithoutPermissionAndPrivacyOffThereIsNoItem) {
  shape({.additions = {{"supported_privacy_mode_impl", kTwoImpls}}, .permissions = {{"privacy_mode", false}}});
  // With the feature on, its absence cannot be why the items are missing.
  ffi->ffiModel->pi->features.privacyMode = true;
  openDisplay();
  // Without the permission only the implementation in use is kept; none is in use, so two become
  // zero.
  EXPECT_TRUE(shownEntries("privacy:").empty());
  EXPECT_EQ(entry("privacyMode"), nullptr);
}

TEST_F(DisplayPrivacyTest, TheOwnDriverOffersFourDisplaysAndPlugOutAll) {
  // This driver reports the numbers of the plugged-in displays, not how many there are: {2, 4}
  // ticks rows 2 and 4 and leaves 1 and 3 unticked.
  shape({.additions = {{"is_installed", true}, {"idd_impl", "kestrio_idd"}, {"kestrio_virtual_displays", {2, 4}}}});
  openDisplay();
  openSubmenu("virtualDisplay");
  const std::vector<std::string> items = {"1", "2", "3", "4", "plugOutAll"};
  ASSERT_EQ(shownEntries("virtual:"), items);
  for (int n = 1; n <= 4; ++n) {
    auto check = dynamic_cast<remote_toolbar::CkbMenuButton*>(entry("virtual:" + std::to_string(n)));
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->value(), n == 2 || n == 4) << n;
    EXPECT_EQ(findAs<QLabel>(check)->text().toStdString(), tr("Virtual display") + " " + std::to_string(n));
  }
  // Privacy mode turns on while the submenu is open: every item turns disabled.
  privacyState("privacy_mode_impl_mag");
  ASSERT_TRUE(test_support::pumpUntil([&] { return !isEnabled("virtual:1"); }));
  for (const std::string& item : items) EXPECT_FALSE(isEnabled("virtual:" + item)) << item;
  privacyState("");
  ASSERT_TRUE(test_support::pumpUntil([&] { return isEnabled("virtual:1"); }));
  choose("virtual:3");
  ASSERT_TRUE(test_support::pumpUntil([&] { return count("session_toggle_virtual_display") == 1; }));
  // Row 3 was unticked, so choosing it sends its number with true.
  EXPECT_EQ(argsOf("session_toggle_virtual_display").back(), (nlohmann::json{sessionText(), 3, true}));
  openDisplay();
  openSubmenu("virtualDisplay");
  choose("virtual:plugOutAll");
  ASSERT_TRUE(test_support::pumpUntil([&] { return count("session_toggle_virtual_display") == 2; }));
  // The same call serves plugging out all, with -1 in place of a display number.
  EXPECT_EQ(argsOf("session_toggle_virtual_display").back(), (nlohmann::json{sessionText(), -1, false}));
}

TEST_F(DisplayPrivacyTest, TheAmyuniDriverCountsBetweenNoneAndFour) {
  struct Case {
    int count;
    bool remove, add, plugOut;
  };
  // The ends of the range: at 0 there is nothing to remove, at 4 no room to add, and at 2 both
  // buttons work.
  for (const Case& c : {Case{0, false, true, false}, Case{2, true, true, true}, Case{4, true, false, true}}) {
    SCOPED_TRACE(c.count);
    shape({.additions = {{"is_installed", true}, {"idd_impl", "amyuni_idd"}, {"amyuni_virtual_displays", c.count}}});
    openDisplay();
    openSubmenu("virtualDisplay");
    ASSERT_TRUE(test_support::pumpUntil([&] { return shown("amyuniRow") != nullptr; }));
    EXPECT_EQ(findAs<QLabel>(shown("amyuniRow"), "amyuniCount")->text().toStdString(), std::to_string(c.count));
    EXPECT_EQ(shown("amyuniRemove")->isEnabled(), c.remove);
    EXPECT_EQ(shown("amyuniAdd")->isEnabled(), c.add);
    EXPECT_EQ(isEnabled("virtual:plugOutAll"), c.plugOut);
    const size_t sent = count("session_toggle_virtual_display");
    if (c.add) {
      press(shown("amyuniAdd"));
      ASSERT_TRUE(test_support::pumpUntil([&] { return count("session_toggle_virtual_display") == sent + 1; }));
      // This driver is driven by count, so adding and removing both send 0 and differ only in the
      // flag.
      EXPECT_EQ(argsOf("session_toggle_virtual_display").back(), (nlohmann::json{sessionText(), 0, true}));
    }
    if (c.remove) {
      press(shown("amyuniRemove"));
      // c.add counts as 1 when the add button was pressed just before: two calls are expected at
      // count 2, one at count 4.
      ASSERT_TRUE(test_support::pumpUntil([&] { return count("session_toggle_virtual_display") == sent + 1 + c.add; }));
      EXPECT_EQ(argsOf("session_toggle_virtual_display").back(), (nlohmann::json{sessionText(), 0, false}));
    }
    privacyState("privacy_mode_impl_mag");
    // The menu rows are built again on the state change: look them up on every pass.
    const auto disabled = [&](const char* name) {
      const QWidget* row = shown(name);
      // A button missing between two builds counts as not yet disabled, so the wait goes on until
      // the new row is there.
      return row && !row->isEnabled();
    };
    EXPECT_TRUE(test_support::pumpUntil([&] {
      return disabled("amyuniAdd") && disabled("amyuniRemove") && !isEnabled("virtual:plugOutAll");
    })) << "all disabled under privacy mode";
    // Cleared before the next round, whose buttons would otherwise start out disabled.
    privacyState("");
    closeMenus();
  }
}

TEST_F(DisplayPrivacyTest, VirtualDisplaysNeedAnInstalledWindowsPeerWithADriver) {
  struct Case {
    const char* name;
    PeerShape peer;
    bool shown;
  };
  // The second row drops the installed flag and the third changes the driver name, each enough to
  // hide the submenu; the Linux row shows that a known driver name alone does not bring it up.
  const std::vector<Case> cases = {
      {"installed with the own driver", {.additions = {{"is_installed", true}, {"idd_impl", "kestrio_idd"}}}, true},
      {"not installed", {.additions = {{"idd_impl", "kestrio_idd"}}}, false},
      {"another driver", {.additions = {{"is_installed", true}, {"idd_impl", "other"}}}, false},
      {"a Linux peer", {.platform = "Linux", .additions = {{"idd_impl", "amyuni_idd"}}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shape(c.peer);
    openDisplay();
    EXPECT_EQ(entry("virtualDisplay") != nullptr, c.shown);
    closeMenus();
  }
}

}  // namespace
