// The Keyboard menu: modes, input sources, view mode, the own cursor, trackpad speed and Android keys.
#include "desktop/widgets/kb_layout_type_chooser.h"
#include "models/ffi_model.h"
#include "models/state_model.h"
#include "menu_fixture.h"

using namespace toolbar_test;

namespace {

class KeyboardMenuTest : public MenuTest {
 protected:
  // The resolver is not part of the fixture and would outlive the test that set it, so it is
  // cleared here before the next test runs.
  void TearDown() override {
    kb_layout_type_chooser::setLocalPlatformResolver({});
    MenuTest::TearDown();
  }
  // The viewMode row serves as the sign that the menu is filled, so it has to be there even where
  // it is disabled. A failed ASSERT leaves only this helper; the calling test goes on.
  void openKeyboard() {
    ASSERT_NE(item("keyboardMenu"), nullptr);
    openMenu("keyboardMenu");
    ASSERT_TRUE(test_support::pumpUntil([&] { return entry("viewMode") != nullptr; }, 2s));
    test_support::pumpFor(50ms);
  }
  std::vector<std::string> modes() { return shownEntries("mode:"); }
  // Each returned text is the option's own name, so only the size says something: how many times
  // that option was toggled.
  std::vector<std::string> toggleValues(const std::string& option) {
    std::vector<std::string> out;
    for (const auto& a : argsOf("session_toggle_option")) {
      if (a[1] == option) out.push_back(a[1].get<std::string>());
    }
    return out;
  }
};

TEST_F(KeyboardMenuTest, WithoutKeyboardPermissionTheButtonGoes) {
  ffi->ffiModel->setPermissions({{"keyboard", false}});
  ffi->ffiModel->notifyListeners();
  EXPECT_TRUE(test_support::pumpUntil([&] { return item("keyboardMenu") == nullptr; }));
  // The new map replaces the old one. With no keyboard entry in it the permission counts as given,
  // so the button returns.
  ffi->ffiModel->setPermissions({});
  ffi->ffiModel->notifyListeners();
  EXPECT_TRUE(test_support::pumpUntil([&] { return item("keyboardMenu") != nullptr; }));
}

TEST_F(KeyboardMenuTest, ModesFollowTheInputSourceAndWayland) {
  shape({});
  standin::control::script("main_get_input_source", standin::Answer{"Input source 1"});
  // The input source is held in the global state, so it must be read again after each new scripted
  // answer and before the menu is opened.
  state_model::stateGlobal(window()).getInputSource(true);
  openKeyboard();
  EXPECT_EQ(modes(), (std::vector<std::string>{"legacy", "map", "translate"}));
  auto translate = findAs<QLabel>(entry("mode:translate"));
  ASSERT_NE(translate, nullptr);
  EXPECT_EQ(translate->text().toStdString(), tr("Translate mode") + " beta");
  // Both counts are taken before the choice, as the session may have made these calls already
  // while opening.
  const size_t sets = count("session_set_keyboard_mode");
  const size_t reads = count("session_get_keyboard_mode");
  choose("mode:map");
  ASSERT_TRUE(test_support::pumpUntil([&] { return count("session_set_keyboard_mode") == sets + 1; }));
  EXPECT_EQ(argsOf("session_set_keyboard_mode").back()[1], "map");
  EXPECT_TRUE(test_support::pumpUntil([&] { return count("session_get_keyboard_mode") > reads; })) << "then re-read";

  standin::control::script("main_get_input_source", standin::Answer{"Input source 2"});
  state_model::stateGlobal(window()).getInputSource(true);
  openKeyboard();
  EXPECT_EQ(modes(), (std::vector<std::string>{"map"}));

  // Back to the first source, which offered three modes above, so that Wayland alone accounts for
  // the single mode below.
  standin::control::script("main_get_input_source", standin::Answer{"Input source 1"});
  state_model::stateGlobal(window()).getInputSource(true);
  shape({.platform = "Linux", .additions = {{"is_wayland", true}}});
  openKeyboard();
  EXPECT_EQ(modes(), (std::vector<std::string>{"map"}));
}

TEST_F(KeyboardMenuTest, ChoosingAnInputSourceStoresIt) {
  shape({});
  openKeyboard();
  EXPECT_EQ(shownEntries("source:"), (std::vector<std::string>{"Input source 1", "Input source 2"}));
  // shownEntries() strips the prefix from the names it returns, but choose() needs the full name
  // with it.
  choose("source:Input source 2");
  ASSERT_TRUE(test_support::pumpUntil([&] { return !argsOf("main_set_input_source").empty(); }));
  EXPECT_EQ(argsOf("main_set_input_source").back()[1], "Input source 2");
}

TEST_F(KeyboardMenuTest, ViewModeNeedsVersionAndAReadBackOfNoneCountsAsRequested) {
  shape({.version = "1.1.9"});
  openKeyboard();
  // With 1.1.9 the row is still shown, only disabled. The default shape's 1.4.6 enables it again.
  EXPECT_FALSE(entry("viewMode")->isEnabled());
  shape({});
  // The core answers the read after the toggle with no value. View mode must then take the state
  // that was asked for, which is on.
  standin::control::script("session_get_toggle_option", standin::Answer{nullptr});
  openKeyboard();
  choose("viewMode");
  ASSERT_TRUE(test_support::pumpUntil([&] { return ffi->ffiModel->viewOnly(); }));
  // Exactly one toggle: a second one would switch the option back.
  EXPECT_EQ(toggleValues("view-only").size(), 1u);
}

TEST_F(KeyboardMenuTest, ShowMyCursorOnAlsoTurnsViewOnlyOn) {
  shape({});
  openKeyboard();
  choose("showMyCursor");
  // A single click has to send two toggles, one for each option, and both must also arrive in the
  // model.
  ASSERT_TRUE(test_support::pumpUntil([&] { return toggleValues("view-only").size() == 1; }));
  EXPECT_EQ(toggleValues("show-my-cursor").size(), 1u);
  EXPECT_TRUE(test_support::pumpUntil([&] { return ffi->ffiModel->showMyCursor() && ffi->ffiModel->viewOnly(); }));
}

TEST_F(KeyboardMenuTest, ViewOnlyDisablesModesSourcesLayoutAndTrackpadButNotTheOwnCursor) {
  // Makes the local platform read as Mac OS on whatever machine runs the test, for the
  // localKeyboardType row looked up below.
  kb_layout_type_chooser::setLocalPlatformResolver([](const std::string&) { return std::string("Mac OS"); });
  shape({.viewOnly = true});
  openKeyboard();
  for (const std::string& name : {"mode:map", "source:Input source 1", "localKeyboardType", "trackpadSpeed"}) {
    // Ends the test on a missing row, since the next line reads through the pointer.
    ASSERT_NE(entry(name), nullptr) << name;
    EXPECT_FALSE(entry(name)->isEnabled()) << name;
  }
  EXPECT_TRUE(entry("showMyCursor")->isEnabled());
  // The default shape turns view-only off again. choose() insists on an enabled entry, so this
  // also shows that the trackpad row has come back to life.
  shape({});
  openKeyboard();
  choose("trackpadSpeed");
  EXPECT_TRUE(test_support::pumpUntil([&] { return dialogButton("Close") != nullptr; })) << "the trackpad speed dialog";
}

TEST_F(KeyboardMenuTest, AndroidPeersFrom127GetTheirSixKeys) {
  // 1.2.6 and 1.2.7 lie on either side of the limit: the older peer gets none of the keys, the
  // newer one all six in the order listed.
  shape({.platform = "Android", .version = "1.2.6"});
  openKeyboard();
  EXPECT_TRUE(shownEntries("android:").empty());
  EXPECT_EQ(entry("showMyCursor"), nullptr);
  shape({.platform = "Android", .version = "1.2.7"});
  openKeyboard();
  EXPECT_EQ(shownEntries("android:"),
            (std::vector<std::string>{"Back", "Home", "Apps", "Volume up", "Volume down", "Power"}));
  const size_t before = callNames().size();
  choose("android:Power");
  // Only asks that choosing the key leads to some further call, whichever operation that is.
  EXPECT_TRUE(test_support::pumpUntil([&] { return callNames().size() > before; }));
}

}  // namespace
