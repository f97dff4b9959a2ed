// The display, cursor and keyboard switch lists, read as tables of labels, ticks and enables.
#include "common/shared_state.h"
#include "desktop/widgets/remote_toolbar/toggle_lists.h"
#include "menu_fixture.h"

using namespace toolbar_test;

namespace {

// Reduces each switch list to rows of label, tick and enabled state and compares whole lists, so a
// missing, extra or misplaced item fails as well as a wrong tick. The lists are snapshots: after
// the peer, its permissions or an option changes, a test has to build the list again to see the
// effect. Display and cursor lists come from tasks that are run to their end, while the keyboard
// list is returned directly.
struct Row {
  std::string label;
  bool checked;
  bool enabled;
  bool operator==(const Row&) const = default;
};

// GoogleTest finds this by its name and argument type and uses it to print readable rows when a
// comparison fails.
void PrintTo(const Row& row, std::ostream* out) {
  *out << "{" << row.label << ", " << (row.checked ? "ticked" : "-") << ", " << (row.enabled ? "on" : "off") << "}";
}

std::vector<Row> rows(const std::vector<toolbar::TToggleMenu>& items) {
  std::vector<Row> out;
  // An item is enabled when it has an onToggle callback; a locked one is listed without it.
  for (const auto& i : items) out.push_back({i.label, i.isChecked, static_cast<bool>(i.onToggle)});
  return out;
}

class ToggleListTest : public MenuTest {
 protected:
  std::vector<toolbar::TToggleMenu> display() {
    // Gives the task 3 s; if it does not finish, the list is empty and a comparison with expected
    // rows fails without reading a missing result.
    return test_support::runTask(toolbar::toolbarDisplayToggle(kPeer, ffi), 3s).value_or(std::vector<toolbar::TToggleMenu>{});
  }
  std::vector<toolbar::TToggleMenu> cursor() {
    return test_support::runTask(toolbar::toolbarCursor(kPeer, ffi), 3s).value_or(std::vector<toolbar::TToggleMenu>{});
  }
  void setCodec(const std::string& codec) {
    // Arrives as a session event, the way quality reports do, and is handled later, hence the wait
    // until the model holds the codec.
    push(*ffi, standin::SessionEvent{nlohmann::json{{"name", "update_quality_status"}, {"codec_format", codec}}.dump()});
    ASSERT_TRUE(test_support::pumpUntil(
        [&] { return ffi->qualityMonitorModel->data().codecFormat.value_or("") == codec; }));
  }
};

TEST_F(ToggleListTest, DisplayItemsFollowPermissionsVersionAndViewOnly) {
  shape({.additions = {{"has_file_clipboard", true}}});
  setCodec("VP9");
  EXPECT_EQ(rows(display()), (std::vector<Row>{{tr("Show quality monitor"), false, true},
                                               {tr("Mute"), false, true},
                                               {tr("Enable file copy and paste"), true, true},
                                               {tr("Disable clipboard"), false, true},
                                               {tr("Lock after session end"), false, true},
                                               {tr("True color (4:4:4)"), false, true}}));
  shape({.additions = {{"has_file_clipboard", true}}, .viewOnly = true});
  EXPECT_EQ(rows(display()), (std::vector<Row>{{tr("Show quality monitor"), false, true},
                                               {tr("Mute"), false, true},
                                               {tr("Enable file copy and paste"), true, false},
                                               {tr("Disable clipboard"), true, false},
                                               {tr("Lock after session end"), false, false},
                                               {tr("True color (4:4:4)"), false, true}}))
      << "view-only ticks Disable clipboard and locks the input items";
  // Two causes at once: the missing audio permission removes Mute, and version 1.2.3 removes the
  // file copy and true colour items.
  shape({.version = "1.2.3", .additions = {{"has_file_clipboard", true}}, .permissions = {{"audio", false}}});
  EXPECT_EQ(rows(display()), (std::vector<Row>{{tr("Show quality monitor"), false, true},
                                               {tr("Disable clipboard"), false, true},
                                               {tr("Lock after session end"), false, true}}))
      << "below 1.2.4 no file copy and no true colour";
}

TEST_F(ToggleListTest, AChangeFlipsTheOptionAndWithoutAValueDoesNothing) {
  shape({});
  std::vector<toolbar::TToggleMenu> items = display();
  const size_t before = count("session_toggle_option");
  // Index 1 is Mute, as in the list of the test above, which the option name checked at the end
  // confirms. A call without a value must send nothing, and that can only be seen by waiting a
  // little.
  items[1].onToggle(std::nullopt);
  test_support::pumpFor(50ms);
  EXPECT_EQ(count("session_toggle_option"), before);
  items[1].onToggle(true);
  ASSERT_TRUE(test_support::pumpUntil([&] { return count("session_toggle_option") == before + 1; }));
  EXPECT_EQ(argsOf("session_toggle_option").back()[1], "disable-audio");
}

TEST_F(ToggleListTest, FollowingForcesTheRemoteCursorOnAndLocksShow) {
  shape({});
  // One display has to be shown, since the two follow items are absent while all displays show.
  ffi->ffiModel->pi->currentDisplay = 0;
  // References to the shared states, so the checks below read their current values and not copies.
  auto& shown = shared_state::ShowRemoteCursorState.find(window(), kPeer);
  auto& locked = shared_state::ShowRemoteCursorLockState.find(window(), kPeer);
  std::vector<toolbar::TToggleMenu> items = cursor();
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[1].label, tr("Follow remote cursor"));
  EXPECT_EQ(items[2].label, tr("Follow remote window focus"));
  EXPECT_EQ(items[3].label, tr("Zoom cursor"));
  items[1].onToggle(true);
  ASSERT_TRUE(test_support::pumpUntil([&] { return locked.get() && shown.get(); }))
      << "following switches the remote cursor on";
  // Built again, because the earlier items keep the ticks and callbacks they were made with.
  items = cursor();
  EXPECT_TRUE(items[0].isChecked);
  EXPECT_FALSE(items[0].onToggle) << "Show is locked while following";

  ffi->ffiModel->pi->currentDisplay = -1;
  items = cursor();
  // Checked after the list has been rebuilt for all displays, which is when the lock has to be
  // gone. Show and Zoom cursor remain, and Show can be switched again.
  EXPECT_FALSE(locked.get());
  ASSERT_EQ(items.size(), 2u) << "no follow items while all displays show";
  EXPECT_TRUE(items[0].onToggle);
}

TEST_F(ToggleListTest, CursorItemsLeaveOldAndiOriginalStyleAndEmbeddedCursorPeers) {
  shape({.version = "1.2.3"});
  ffi->ffiModel->pi->currentDisplay = 0;
  EXPECT_EQ(cursor().size(), 2u) << "an old peer has no follow items";
  // The view style removes one more item: the old peer had Show and Zoom cursor, and in the
  // original style only Show is left.
  standin::control::script("session_get_view_style", standin::Answer{"original"});
  std::vector<toolbar::TToggleMenu> items = cursor();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].label, tr("Show remote cursor")) << "no Zoom cursor in the original style";
  shape({.platform = "Android"});
  EXPECT_TRUE(cursor().empty());
}

TEST_F(ToggleListTest, KeyboardItemsReverseWheelDefaultsAndRelativeMouse) {
  shape({});
  // The session has no value of its own yet, so the tick has to come from this user default.
  standin::control::script("main_get_user_default_option", standin::Answer{"Y"});
  std::vector<toolbar::TToggleMenu> items = toolbar::toolbarKeyboardToggles(ffi);
  std::vector<std::string> labels;
  for (const auto& i : items) labels.push_back(i.label);
  ASSERT_GE(items.size(), 3u);
  EXPECT_EQ(labels.front(), tr("Swap control-command key"));
  EXPECT_EQ(labels.back(), tr("swap-left-right-mouse"));
  auto wheel = std::find(labels.begin(), labels.end(), tr("Reverse mouse wheel"));
  ASSERT_NE(wheel, labels.end());
  EXPECT_TRUE(items[wheel - labels.begin()].isChecked) << "an unset session value follows the user default";
  // An explicit "N" of the session wins over the default "Y", which is still scripted.
  standin::control::script("session_get_reverse_mouse_wheel_sync", standin::Answer{"N"});
  items = toolbar::toolbarKeyboardToggles(ffi);
  // Reuses the index found in the first list, which holds as long as the option changes the tick
  // and not the set of items.
  EXPECT_FALSE(items[wheel - labels.begin()].isChecked);

  shape({.viewOnly = true});
  // View-only keeps the items in the list but takes away their callbacks, whereas a missing
  // keyboard permission, checked next, empties the list.
  for (const auto& i : toolbar::toolbarKeyboardToggles(ffi)) EXPECT_FALSE(i.onToggle) << i.label;
  shape({.platform = "Mac OS", .permissions = {{"keyboard", false}}});
  EXPECT_TRUE(toolbar::toolbarKeyboardToggles(ffi).empty());
}

}  // namespace
