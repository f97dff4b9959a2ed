// The Display menu's Resolution submenu: when it is offered, which entry is selected, what each choice asks
// of the peer, and the typed size of a virtual display.
#include <QLineEdit>

#include "desktop/widgets/remote_toolbar/resolutions_menu.h"
#include "libkestrio/peer_display_modes.h"
#include "models/ffi_model.h"
#include "models/state_model.h"
#include "menu_fixture.h"

using namespace toolbar_test;

namespace {

using kestrio::standin::PeerDisplayModes;

// Both displays of the peer run at 1920 x 1080 of an original 2560 x 1440.
PeerDisplayModes physicalModes() {
  // The sizes are out of order on purpose for the listing test, which expects them largest first.
  // The original size is among them, as the "original" entry requires.
  return {.supported = {{1920, 1080}, {2560, 1440}, {1024, 768}, {1600, 900}},
          .originalWidth = 2560,
          .originalHeight = 1440};
}

// The peer's display modes are handed over before the session starts and come from a virtual
// method, so a derived fixture changes the peer by overriding modes(). Tests open the submenu with
// openResolutions(), read it through entries(), selected() and label(), and check requests to the
// peer through changes().
class ResolutionsMenuTest : public MenuTest {
 protected:
  void beforeSessionStarts() override { standin::control::setPeerDisplayModes(modes()); }
  virtual PeerDisplayModes modes() { return physicalModes(); }

  // A press outside every level of the menu, at the window's left edge where none stands.
  void closeAll() {
    // With no menu open, the press would go to the page itself.
    if (shownEntries("").empty()) return;
    QWidget* view = window_->view();
    const QPoint corner(2, view->height() / 2);
    // The press goes to the topmost widget at that point, as a real pointer's would, with the
    // position mapped into that widget.
    QWidget* under = QApplication::widgetAt(view->mapToGlobal(corner));
    ASSERT_NE(under, nullptr);
    QTest::mouseClick(under, Qt::LeftButton, Qt::NoModifier, under->mapFrom(view, corner));
    ASSERT_TRUE(test_support::pumpUntil([&] { return shownEntries("").empty(); }, 2s))
        << "a menu stayed open: " << ::testing::PrintToString(shownEntries(""));
  }
  // Opens the Display menu, then its Resolution submenu; false when the menu has none.
  bool openResolutions() {
    closeAll();
    openMenu("displayMenu");
    // That an entry is missing can be told only by waiting, so a false result takes the full 500
    // ms. The Display menu is then still open, and closeAll() or the next opening removes it.
    if (!test_support::pumpUntil([&] { return entry("resolution") != nullptr; }, 500ms)) return false;
    choose("resolution");
    return test_support::pumpUntil([&] { return !shownEntries("resolution:").empty(); }, 2s);
  }
  std::vector<std::string> entries() { return shownEntries("resolution:"); }
  std::string selected() {
    // Joins the names of all selected radios, so two selected at once read as "a,b" and fail a
    // comparison with one name; none selected gives an empty string.
    std::string found;
    for (const std::string& name : entries()) {
      auto radio = dynamic_cast<remote_toolbar::RdoMenuButton*>(entry("resolution:" + name));
      if (radio && radio->selected()) found += (found.empty() ? "" : ",") + name;
    }
    return found;
  }
  std::string label(const std::string& name) {
    auto item = entry("resolution:" + name);
    // Empty for a missing entry and for one whose child is not a plain label, such as a row with
    // fields.
    auto text = item ? dynamic_cast<QLabel*>(item->child()) : nullptr;
    return text ? text->text().toStdString() : std::string();
  }
  std::vector<nlohmann::json> changes() { return argsOf("session_change_resolution"); }
  // The arguments as the core records them: session, display index, width, height.
  nlohmann::json change(int display, int width, int height) {
    return nlohmann::json::array({sessionText(), display, width, height});
  }
  QLineEdit* field(const char* name) {
    // Hidden fields of the same name are passed over, so the one found belongs to the menu now on
    // screen; null when there is none.
    for (auto* edit : window_->view()->findChildren<QLineEdit*>(name)) {
      if (edit->isVisible()) return edit;
    }
    return nullptr;
  }
};

TEST_F(ResolutionsMenuTest, ListsTheOriginalSizeAndEverySupportedSizeWithTheShownOneSelected) {
  ASSERT_TRUE(openResolutions());
  EXPECT_EQ(entries(), (std::vector<std::string>{"original", "2560x1440", "1920x1080", "1600x900", "1024x768"}))
      << "largest width first; no fit-local entry while the local size is unknown, no typed size on a physical display";
  EXPECT_EQ(label("original"), tr("resolution_original_tip") + " 2560x1440");
  EXPECT_EQ(label("1600x900"), "1600x900");
  EXPECT_EQ(selected(), "1920x1080");
  auto submenu = entry("resolution");
  ASSERT_NE(submenu, nullptr);
  EXPECT_EQ(dynamic_cast<QLabel*>(submenu->child())->text().toStdString(), tr("Resolution"));
}

TEST_F(ResolutionsMenuTest, EachChoiceAsksThePeerForItsSizeUnlessTheDisplayRunsAtIt) {
  struct Case {
    const char* entry;
    // No value means that the choice must send nothing.
    std::optional<std::array<int, 2>> sent;
  };
  // The order matters, as the cases share one session. After 1600x900 is applied the display no
  // longer runs at 1920x1080, and "original" then has to ask for 2560x1440. The remembered size
  // checked at the end also depends on 1600x900 coming before "original".
  const std::vector<Case> cases = {
      {"1920x1080", std::nullopt},  // the display runs at it already
      {"1600x900", std::array<int, 2>{1600, 900}},  // which the peer applies
      {"original", std::array<int, 2>{2560, 1440}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    const size_t before = changes().size();
    ASSERT_TRUE(openResolutions());
    choose(std::string("resolution:") + c.entry);
    // When nothing should be sent, the count condition holds from the start and this waits just
    // for the menu to close. The pause after it gives an unwanted request time to appear.
    EXPECT_TRUE(test_support::pumpUntil(
        [&] { return shownEntries("").empty() && changes().size() >= before + (c.sent ? 1 : 0); }));
    test_support::pumpFor(100ms);
    EXPECT_TRUE(shownEntries("").empty()) << "the choice closes every level of the menu: "
                                          << ::testing::PrintToString(shownEntries(""));
    const std::vector<nlohmann::json> all = changes();
    // Cuts off the requests of earlier cases, so an extra one made by this case would show.
    const std::vector<nlohmann::json> sent(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    if (c.sent) {
      EXPECT_EQ(sent, std::vector<nlohmann::json>{change(0, (*c.sent)[0], (*c.sent)[1])});
    } else {
      EXPECT_TRUE(sent.empty());
    }
  }
  EXPECT_EQ(state_model::stateGlobal(window()).getLastResolutionGroupValue(kPeer, 0), "1600x900")
      << "the original entry asks for its size without remembering it";
}

TEST_F(ResolutionsMenuTest, OfferedWithKeyboardPermissionForOneShownDisplayOfSeveralSizesOrAVirtualOne) {
  ASSERT_TRUE(openResolutions());
  closeAll();
  // The arguments are the shown size, the original size and the supported sizes. An original size
  // of 0 x 0, as used below, makes the display a virtual one.
  announceDisplay(1920, 1080, 1920, 1080, {{1920, 1080}});
  EXPECT_FALSE(openResolutions()) << "a physical display of one size";
  closeAll();
  announceDisplay(1920, 1080, 0, 0, {{1920, 1080}});
  EXPECT_TRUE(openResolutions()) << "a virtual display of one size";
  closeAll();
  // The virtual display from the step above is still in place, so the missing permission alone
  // explains why the submenu is gone.
  ffi->ffiModel->setPermissions({{"keyboard", false}});
  EXPECT_FALSE(openResolutions()) << "no keyboard permission";
  closeAll();
  // The denial is lifted again first, so that the next check depends on nothing but the display
  // index, where -1 stands for all displays.
  ffi->ffiModel->setPermissions({});
  ffi->ffiModel->pi->currentDisplay = -1;
  EXPECT_FALSE(openResolutions()) << "all displays shown at once";
}

TEST_F(ResolutionsMenuTest, TheOriginalEntryNeedsTheOriginalSizeAmongTheSupportedOnesAndAnotherShownSize) {
  // The entry has two conditions and each announcement breaks one: here 2560x1440 is the original
  // size but is not supported, further down it is supported but already shown.
  announceDisplay(1920, 1080, 2560, 1440, {{1920, 1080}, {1600, 900}});
  ASSERT_TRUE(openResolutions());
  EXPECT_EQ(entries(), (std::vector<std::string>{"1920x1080", "1600x900"})) << "the original size is not supported";
  closeAll();
  announceDisplay(2560, 1440, 2560, 1440, {{2560, 1440}, {1920, 1080}});
  ASSERT_TRUE(openResolutions());
  EXPECT_EQ(entries(), (std::vector<std::string>{"2560x1440", "1920x1080"})) << "the display runs at its original size";
}

TEST_F(ResolutionsMenuTest, TheLocalScreensSizeIsOfferedWhenSupportedAndNotShown) {
  struct Case {
    const char* what;
    std::string mainDisplay;
    bool offered;
  };
  const std::vector<Case> cases = {
      {"a supported size not shown", R"({"w":1600,"h":900})", true},
      {"the shown size", R"({"w":1920,"h":1080})", false},
      {"a size the peer does not support", R"({"w":1366,"h":768})", false},
      {"no answer", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Scripted anew before each opening, because the local size is asked for when the submenu is
    // built.
    standin::control::script("main_get_main_display", standin::Answer{c.mainDisplay});
    ASSERT_TRUE(openResolutions());
    // Can be checked at once: openResolutions() has waited until the submenu shows its entries.
    EXPECT_EQ(entry("resolution:fitLocal") != nullptr, c.offered);
    closeAll();
  }
  standin::control::script("main_get_main_display", standin::Answer{R"({"w":1600,"h":900})"});
  ASSERT_TRUE(openResolutions());
  EXPECT_EQ(label("fitLocal"), tr("resolution_fit_local_tip") + " 1600x900");
  choose("resolution:fitLocal");
  // No earlier step of this test chose a size, so the list starts empty and can be compared as a
  // whole.
  ASSERT_TRUE(test_support::pumpUntil([&] { return !changes().empty(); }));
  EXPECT_EQ(changes(), std::vector<nlohmann::json>{change(0, 1600, 900)});
}

TEST_F(ResolutionsMenuTest, AnUndecodableLocalSizeIsLoggedAndHidesTheFitLocalEntry) {
  // Stands before the menu is opened, so that it catches what is logged while the submenu is
  // built.
  UiLog log;
  standin::control::script("main_get_main_display", standin::Answer{"w=1600,h=900"});
  ASSERT_TRUE(openResolutions());
  EXPECT_EQ(entry("resolution:fitLocal"), nullptr);
  // The text looked for ends at the comma, before the decoder's own message, so its wording does
  // not matter.
  EXPECT_TRUE(log.contains("Failed to decode w=1600,h=900, "));
}

class ScaledDisplayMenuTest : public ResolutionsMenuTest {
 protected:
  // 1920 x 1080 pixels shown as 960 x 540: scale 2.
  PeerDisplayModes modes() override {
    return {.supported = {{1920, 1080}, {960, 540}}, .originalWidth = 960, .originalHeight = 540, .scaledWidth = 960};
  }
};

TEST_F(ScaledDisplayMenuTest, TheSelectedSizeIsTheRectangleDividedByTheScale) {
  ASSERT_EQ(ffi->ffiModel->pi->scaleOfDisplay(0), 2.0);
  ASSERT_TRUE(openResolutions());
  // The display's rectangle is 1920 x 1080 at scale 2, which gives 960x540. Both sizes are
  // supported, so forgetting the division would select the other entry.
  EXPECT_EQ(selected(), "960x540");
  choose("resolution:960x540");
  test_support::pumpFor(100ms);
  EXPECT_TRUE(changes().empty()) << "the display runs at that size already";
}

// An original size of 0 x 0 makes both displays virtual, which adds the "custom" entry with its
// two fields and leaves out "original".
class VirtualDisplayMenuTest : public ResolutionsMenuTest {
 protected:
  PeerDisplayModes modes() override {
    return {.supported = {{1920, 1080}, {1600, 900}}, .originalWidth = 0, .originalHeight = 0};
  }
  void typeSize(const QString& width, const QString& height) {
    for (auto [name, text] : {std::pair{"customWidth", width}, std::pair{"customHeight", height}}) {
      QLineEdit* edit = field(name);
      ASSERT_NE(edit, nullptr) << name;
      edit->setFocus();
      // The old text is selected and deleted by key, so an empty argument leaves the field empty.
      // Typing sends the text through the field's input limits, which setText() would not do.
      edit->selectAll();
      QTest::keyClick(edit, Qt::Key_Backspace);
      QTest::keyClicks(edit, text);
    }
  }
  void chooseCustom() {
    auto item = entry("resolution:custom");
    ASSERT_NE(item, nullptr);
    // On its label, away from the fields.
    QTest::mouseClick(item, Qt::LeftButton, Qt::NoModifier, QPoint(20, item->height() / 2));
    test_support::pumpFor(100ms);
  }
};

TEST_F(VirtualDisplayMenuTest, TheTypedSizeStartsAtTheShownOneAndTakesFourDigitsAtMost) {
  ASSERT_TRUE(openResolutions());
  EXPECT_EQ(entries(), (std::vector<std::string>{"custom", "1920x1080", "1600x900"}));
  ASSERT_NE(field("customWidth"), nullptr);
  EXPECT_EQ(field("customWidth")->text(), "1920");
  EXPECT_EQ(field("customHeight")->text(), "1080");
  EXPECT_EQ(field("customWidth")->width(), 42);
  // The width drops the "a" to give 12345 and is cut to 1234; the height drops the "x" and becomes
  // 768.
  typeSize("12a345", "7x68");
  EXPECT_EQ(field("customWidth")->text(), "1234") << "digits only, at most four";
  EXPECT_EQ(field("customHeight")->text(), "768");
  chooseCustom();
  EXPECT_EQ(changes(), std::vector<nlohmann::json>{change(0, 1234, 768)});
}

TEST_F(VirtualDisplayMenuTest, EmptyFieldsOnlyRememberTheChoiceWhichThenStaysSelected) {
  ASSERT_TRUE(openResolutions());
  EXPECT_EQ(selected(), "1920x1080");
  // Without a width there is no size to ask for, yet the choice itself is remembered as "custom".
  typeSize("", "900");
  chooseCustom();
  EXPECT_TRUE(changes().empty());
  EXPECT_EQ(state_model::stateGlobal(window()).getLastResolutionGroupValue(kPeer, 0), "custom");
  ASSERT_TRUE(openResolutions());
  EXPECT_EQ(selected(), "custom") << "the last choice for this peer and display wins over the shown size";
  EXPECT_EQ(field("customWidth")->text(), "1920") << "a new menu starts the fields anew";
  // This time the size is complete but equals the shown one, so again nothing is sent. The list of
  // requests is never reset in this test, so the last check covers both choices.
  typeSize("1920", "1080");
  chooseCustom();
  EXPECT_TRUE(changes().empty()) << "the shown size";
}

}  // namespace
