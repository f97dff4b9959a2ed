// The custom zoom controls: the slider's two-part mapping and its snap to 100 %, the buttons, the stored
// percent read at start, and the apply 300 ms after the last move, on a real remote session.
#include <QSlider>
#include <QToolButton>

#include "common/text_contrast.h"
#include "common/widgets/custom_scale_base/value_thumb_look.h"
#include "core_answers.h"
#include "desktop/widgets/remote_toolbar/custom_scale_menu_controls.h"
#include "engine/manual_clock.h"
#include "models/canvas_model.h"
#include "menu_fixture.h"

using namespace toolbar_test;
using custom_scale_base::CustomScaleControls;
using custom_scale_base::CustomScaleMenuControls;
using custom_scale_base::RectValueThumbShape;
using custom_scale_base::ValueThumbLook;

namespace {

// The slider position of 100 %. The first third of the track covers 5 to 100 % and the other two
// thirds cover 100 to 1000 %, so one pixel is worth more percent above this point than below it.
constexpr double kThird = 1.0 / 3.0;

TEST(CustomScaleMapping, PositionsAndPercentsMapBothWays) {
  struct Case {
    double position;
    int percent;
  };
  // 0.5 lies a quarter of the way into the upper part, so it gives 100 + 0.25 * 900 = 325. Half of
  // the lower part gives 52.5, which rounds to 53. Positions outside 0 to 1 count as the nearer
  // end.
  for (const Case& c : {Case{0, 5}, Case{kThird, 100}, Case{0.5, 325}, Case{1, 1000}, Case{kThird / 2, 53},
                        Case{-0.5, 5}, Case{1.5, 1000}}) {
    EXPECT_EQ(CustomScaleControls::_mapPosToPercent(c.position), c.percent) << c.position;
  }
  // The inverse mapping. The last two cases are percents outside 5 to 1000, which land on the ends
  // of the track.
  for (const Case& c : {Case{0, 5}, Case{kThird, 100}, Case{0.5, 325}, Case{1, 1000}, Case{0, 1}, Case{1, 3000}}) {
    EXPECT_NEAR(CustomScaleControls::_mapPercentToPos(c.percent), c.position, 1e-12) << c.percent;
  }
  // Halves go away from zero: 5 + 0.3 * 95 = 33.5.
  EXPECT_EQ(CustomScaleControls::_mapPosToPercent(0.1), 34);
}

TEST(CustomScaleMapping, PositionsNearTheFirstThirdSnapToIt) {
  struct Case {
    double position;
    double snapped;
  };
  // The edge of the snap lies between 0.0059 and 0.007 on both sides of the third. A position
  // beyond it comes back unchanged, and one outside 0 to 1 is clamped.
  for (const Case& c : {Case{kThird + 0.0059, kThird}, Case{kThird - 0.0059, kThird}, Case{kThird + 0.007, kThird + 0.007},
                        Case{kThird - 0.007, kThird - 0.007}, Case{-0.2, 0}, Case{1.2, 1}, Case{0.8, 0.8}}) {
    EXPECT_DOUBLE_EQ(CustomScaleControls::_snapNormalizedPos(c.position), c.snapped) << c.position;
  }
  EXPECT_EQ(CustomScaleControls::_mapPosToPercent(CustomScaleControls::_snapNormalizedPos(kThird + 0.0059)), 100);
  // In the upper part a whole unit of position is worth 900 / (2/3) = 1350 %, so 0.0061 past the
  // third is 100 + 8.2, rounded to 108. A pointer thus jumps from 100 to about 108.
  EXPECT_EQ(CustomScaleControls::_mapPosToPercent(kThird + 0.0061), 108) << "the snap ends about 108 %";
}

// Puts the controls alone in a window, moves them with real mouse events and judges them by what
// they show and by the core calls recorded meanwhile. Clicks pump events for only 10 ms, far less
// than the 300 ms of rest, so a test can still look at the state between a move and its apply.
class CustomScaleTest : public MenuTest {
 protected:
  void TearDown() override {
    // The controls were built on the session's ffi, so they go before the base fixture tears down.
    // Left to the member's destructor, they would outlive that step.
    controls.reset();
    MenuTest::TearDown();
  }
  // The controls of the test's session in a window of their own, once the stored percent is read.
  void openControls(std::optional<CustomScaleControls::ChangeCallback> onChanged = std::nullopt) {
    // Taken before the controls exist, so the wait below sees their own read and not one from an
    // earlier opening in the same test.
    const size_t reads = count("session_get_ui_option");
    controls = std::make_unique<CustomScaleMenuControls>(ffi, std::move(onChanged));
    controls->resize(1000, 60);
    controls->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controls.get()));
    ASSERT_TRUE(test_support::pumpUntil([&] { return count("session_get_ui_option") > reads; })) << "no read";
    core_answers::awaitCoreAnswers(window());  // the read's answer has come and is shown
  }
  QSlider* slider() const { return controls->slider(); }
  // The pixel where the thumb's centre sits at a position from 0 to 1. Rounding to a whole pixel
  // can shift the percent a little, so tests read back scaleValue() for positions such as 0.9
  // instead of expecting a fixed number.
  QPoint at(double position) const { return ValueThumbLook::thumbCentre(*slider(), position).toPoint(); }
  void clickAt(double position) {
    QTest::mouseClick(slider(), Qt::LeftButton, Qt::NoModifier, at(position));
    test_support::pumpFor(10ms);
  }
  void clickButton(QToolButton* button) {
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    test_support::pumpFor(10ms);
  }
  // What the controls show: the percent on the thumb and as the slider's value text.
  std::string shown() const { return slider()->accessibleDescription().toStdString(); }
  std::vector<std::string> storedPercents() {
    std::vector<std::string> out;
    // The values are session, option name, percent. Writes of other options are passed over, while
    // a test's own write of the percent is listed too.
    for (const auto& args : argsOf("session_set_ui_option")) {
      if (args[1] == "custom_scale_percent") out.push_back(args[2].get<std::string>());
    }
    return out;
  }
  void storeStyle(const std::string& style) {
    // This goes straight through the binding, so it is recorded just like a switch made by the
    // controls. Tests that count switches have to allow for it.
    run(models::platformFFI(window()).ffiBind().sessionSetViewStyle(ffi->sessionId, style));
  }
  // The index in the recorded calls of the first call of the operation at or after `from` whose values
  // begin with these, or -1.
  long indexOf(const std::string& operation, const nlohmann::json& leading, long from = 0) {
    const auto calls = standin::control::calls();
    for (long i = from; i < static_cast<long>(calls.size()); ++i) {
      if (calls[static_cast<size_t>(i)].operation != operation) continue;
      const nlohmann::json values = calls[static_cast<size_t>(i)].values();
      bool same = true;
      // The size check comes before the index, so a call with fewer values than asked for is a
      // mismatch and is never read past its end. Extra values at the end of a call are ignored.
      for (size_t k = 0; k < leading.size(); ++k) same = same && k < values.size() && values[k] == leading[k];
      if (same) return i;
    }
    return -1;
  }

  std::unique_ptr<CustomScaleMenuControls> controls;
  // The percents passed to the change callback, in order. It stays empty unless a test hands
  // openControls a callback that fills it.
  std::vector<int> heard;
};

TEST_F(CustomScaleTest, OpensAtTheStoredPercentClampedOrAt100) {
  struct Case {
    nlohmann::json stored;
    int percent;
  };
  // A number outside the range goes to the nearer end, while text that is no number, or no stored
  // value, gives 100.
  for (const Case& c : {Case{"250", 250}, Case{"3000", 1000}, Case{"2", 5}, Case{"abc", 100}, Case{nullptr, 100}}) {
    standin::control::script("session_get_ui_option", standin::Answer{c.stored});
    openControls();
    EXPECT_EQ(controls->scaleValue(), c.percent) << c.stored;
    EXPECT_EQ(shown(), std::to_string(c.percent) + "%") << c.stored;
    // The slider's value counts 995 steps of position, not of percent: 250 % sits at 1/3 +
    // 150/1350 = 0.444, which is step 442.
    EXPECT_EQ(slider()->value(), std::lround(CustomScaleControls::_mapPercentToPos(c.percent) * 995)) << c.stored;
    EXPECT_EQ(argsOf("session_get_ui_option").back()[1], "custom_scale_percent");
    controls.reset();
  }
  EXPECT_TRUE(storedPercents().empty()) << "reading stores nothing";
}

// The percent is white on the thumb: the thumb's fill lets it read.
TEST_F(CustomScaleTest, ThePercentOnTheThumbReads) {
  openControls();
  const QImage drawn = slider()->grab().toImage();
  const QPointF centre = ValueThumbLook::thumbCentre(*slider(), ValueThumbLook::position(*slider()));
  // A point 3 pixels in from the thumb's lower right corner, to meet the fill and not the digits
  // in the middle.
  const QPoint fill = (centre + QPointF(RectValueThumbShape::kWidth / 2.0 - 3, RectValueThumbShape::kHeight / 2.0 - 3)).toPoint();
  // The grabbed image is measured in device pixels: at a ratio of 2 the point (10, 5) is the pixel
  // (20, 10).
  const QColor behind = drawn.pixelColor(fill * drawn.devicePixelRatio());
  EXPECT_GE(common::contrastRatio(Qt::white, behind), common::kReadableContrast) << behind.name().toStdString();
}

TEST_F(CustomScaleTest, AMoveBackTo100FromAStoredPercentIsApplied) {
  storeStyle("custom");
  // 100 is also what the controls show when nothing usable is stored. With 250 read first, the
  // move to 100 must be compared with the stored percent, or it would look like no change.
  standin::control::script("session_get_ui_option", standin::Answer{"250"});
  openControls();
  ASSERT_EQ(shown(), "250%");
  clickAt(kThird);
  ASSERT_EQ(shown(), "100%");
  EXPECT_TRUE(test_support::pumpUntil([&] { return storedPercents() == std::vector<std::string>{"100"}; }, 2s));
}

TEST_F(CustomScaleTest, AFailingReadLogsWithTheStackAndKeeps100) {
  UiLog log;
  // Scripted before the controls open, because opening them is what sends the read.
  standin::control::script("session_get_ui_option", standin::Failure{"io", "option store gone", nullptr});
  openControls();
  ASSERT_TRUE(test_support::pumpUntil([&] { return log.contains("[CustomScale] Failed to get initial value: "); }));
  EXPECT_TRUE(log.contains("option store gone"));
  EXPECT_TRUE(log.contains("0# ")) << "a stack frame follows the error";
  EXPECT_EQ(shown(), "100%");
}

TEST_F(CustomScaleTest, TheEndsGive5And1000AndTheButtonsStopThere) {
  openControls();
  EXPECT_EQ(controls->decreaseButton()->toolTip().toStdString(), tr("Decrease"));
  EXPECT_EQ(controls->increaseButton()->toolTip().toStdString(), tr("Increase"));
  EXPECT_GE(controls->decreaseButton()->width(), 28);
  EXPECT_EQ(slider()->accessibleName().toStdString(), tr("Custom scale slider"));

  clickAt(0);
  EXPECT_EQ(shown(), "5%");
  // A button moves by one percent and stays put at the end of the range.
  clickButton(controls->decreaseButton());
  EXPECT_EQ(shown(), "5%");
  clickButton(controls->increaseButton());
  EXPECT_EQ(shown(), "6%");

  clickAt(1);
  EXPECT_EQ(shown(), "1000%");
  EXPECT_DOUBLE_EQ(controls->sliderPos(), 1);
  clickButton(controls->increaseButton());
  EXPECT_EQ(shown(), "1000%");
  clickButton(controls->decreaseButton());
  EXPECT_EQ(shown(), "999%");
  // A button step sets the position from the new percent: 999 % is at 1/3 + 899/1350 = 0.99926.
  EXPECT_NEAR(controls->sliderPos(), CustomScaleControls::_mapPercentToPos(999), 1e-12);
}

TEST_F(CustomScaleTest, ADragNearTheFirstThirdLandsOn100) {
  openControls();
  // Starts away from 100, so that the 100 seen later can only come from the drag.
  clickAt(0.8);
  ASSERT_NE(shown(), "100%");
  const double px = 1.0 / (slider()->width() - 52);  // one pixel of the track, as a position
  QTest::mousePress(slider(), Qt::LeftButton, Qt::NoModifier, at(0.6));
  // On a track of 900 pixels, four of them are 0.0044, which stays inside the snap of about 0.006
  // even after rounding to a whole pixel.
  QTest::mouseMove(slider(), at(kThird + 4 * px));
  EXPECT_EQ(shown(), "100%");
  EXPECT_DOUBLE_EQ(controls->sliderPos(), kThird);
  QTest::mouseMove(slider(), at(kThird - 4 * px));
  EXPECT_EQ(shown(), "100%");
  QTest::mouseRelease(slider(), Qt::LeftButton, Qt::NoModifier, at(kThird - 4 * px));
  EXPECT_EQ(shown(), "100%");
  // A key step from 100 % stays within the snap.
  slider()->setFocus();
  QTest::keyClick(slider(), Qt::Key_Right);
  EXPECT_EQ(shown(), "100%");
  // 0.02 past the third is about 100 + 0.02 * 1350 = 127 %, well clear of the snap.
  QTest::mouseClick(slider(), Qt::LeftButton, Qt::NoModifier, at(kThird + 0.02));
  EXPECT_GT(controls->scaleValue(), 108) << "beyond the snap the pointer rules";
}

TEST_F(CustomScaleTest, QuickMovesStoreOnlyTheLastPercentAfter300msOfRest) {
  storeStyle("custom");
  openControls([this](int percent) { heard.push_back(percent); });
  // Created once the controls are open. From here the 300 ms of rest pass by advance() and not by
  // the real time spent pumping events.
  engine::ManualClock clock;
  QTest::mousePress(slider(), Qt::LeftButton, Qt::NoModifier, at(0.5));
  clock.advance(100ms);
  QTest::mouseMove(slider(), at(0.7));
  // Now 350 ms after the press but only 250 ms after the last move. If a move did not restart the
  // rest, a percent would have been stored already.
  clock.advance(250ms);
  QTest::mouseMove(slider(), at(0.9));
  QTest::mouseRelease(slider(), Qt::LeftButton, Qt::NoModifier, at(0.9));
  const int last = controls->scaleValue();
  // The press and the two moves make three. The release at the same place adds none.
  EXPECT_EQ(heard.size(), 3u) << "the callback hears every move";
  clock.advance(299ms);
  test_support::pumpFor(30ms);
  EXPECT_TRUE(storedPercents().empty()) << "nothing before 300 ms of rest";
  clock.advance(1ms);
  ASSERT_TRUE(test_support::pumpUntil([&] { return !storedPercents().empty(); }));
  // Time for a second, unwanted store to show up before the list is compared.
  test_support::pumpFor(50ms);
  EXPECT_EQ(storedPercents(), std::vector<std::string>{std::to_string(last)});
  EXPECT_EQ(argsOf("session_set_ui_option").back()[0], sessionText());
  EXPECT_EQ(count("session_set_view_style"), 1u) << "only the test's own: the style was custom already";
  ASSERT_TRUE(test_support::pumpUntil([&] { return heard.size() == 4u; })) << "and the apply tells it once more";
  EXPECT_EQ(heard.back(), last);
}

TEST_F(CustomScaleTest, AnApplyFromAdaptiveStoresThenSwitchesToCustomThenRefits) {
  storeStyle("adaptive");
  openControls();
  clickAt(0.5);
  ASSERT_TRUE(test_support::pumpUntil([&] { return !storedPercents().empty(); }, 2s));
  const std::string percent = std::to_string(controls->scaleValue());
  // Each later search starts from the index found before it, which proves the order: store, read
  // of the style, switch, read by the canvas.
  const long stored = indexOf("session_set_ui_option", {sessionText(), "custom_scale_percent", percent});
  ASSERT_GE(stored, 0);
  long switched = -1;
  ASSERT_TRUE(test_support::pumpUntil([&] { return (switched = indexOf("session_set_view_style", {sessionText(), "custom"}, stored)) >= 0; }));
  EXPECT_GT(indexOf("session_get_view_style", {sessionText()}, stored), stored) << "the style is read before the switch";
  long refit = -1;
  // Searching from the switch leaves out the read made before it, which would otherwise pass for
  // the canvas's own.
  ASSERT_TRUE(test_support::pumpUntil([&] { return (refit = indexOf("session_get_view_style", {sessionText()}, switched)) >= 0; }))
      << "the canvas reads the new style";
  // The canvas scale is the percent as a factor, divided by the device pixel ratio: 325 % at a
  // ratio of 2 gives 1.625.
  const double expected = std::stoi(percent) / 100.0 / ffi->canvasModel->devicePixelRatio;
  EXPECT_TRUE(test_support::pumpUntil([&] {
    return ffi->canvasModel->viewStyle.style == "custom" && std::fabs(ffi->canvasModel->scale - expected) < 1e-9;
  })) << "scale " << ffi->canvasModel->scale << ", expected " << expected;
}

TEST_F(CustomScaleTest, ClosingDropsAMoveNotYetApplied) {
  storeStyle("custom");
  openControls();
  engine::ManualClock clock;
  clickAt(0.9);
  clock.advance(200ms);
  controls.reset();
  // 700 ms since the click in all, so a move that outlived the controls would have been stored by
  // now.
  clock.advance(500ms);
  test_support::pumpFor(50ms);
  EXPECT_TRUE(storedPercents().empty());
}

TEST_F(CustomScaleTest, AnApplyUnderWayEndsAfterTheControlsClose) {
  storeStyle("adaptive");
  openControls();
  engine::ManualClock clock;
  clickAt(0.9);
  // Read now, since the controls are gone when the expected scale is worked out.
  const int percent = controls->scaleValue();
  clock.advance(300ms);
  // Checked without pumping events first: the store is sent within advance(), and the controls
  // then close between the store and the switch.
  ASSERT_EQ(storedPercents(), std::vector<std::string>{std::to_string(percent)}) << "the apply has begun";
  controls.reset();
  EXPECT_TRUE(test_support::pumpUntil([&] { return indexOf("session_set_view_style", {sessionText(), "custom"}) >= 0; }))
      << "the switch to custom still comes";
  const double expected = percent / 100.0 / ffi->canvasModel->devicePixelRatio;
  EXPECT_TRUE(test_support::pumpUntil([&] { return std::fabs(ffi->canvasModel->scale - expected) < 1e-9; }));
}

TEST_F(CustomScaleTest, AFailingApplyLogsWithTheStackAndSkipsTheRest) {
  UiLog log;
  storeStyle("adaptive");
  // Counted after the test's own switch to adaptive, so any increase would come from the apply.
  const size_t switches = count("session_set_view_style");
  standin::control::script("session_set_ui_option", standin::Failure{"io", "disk full", nullptr});
  openControls();
  clickAt(0.9);
  const std::string moved = shown();
  ASSERT_NE(moved, "100%");
  ASSERT_TRUE(test_support::pumpUntil([&] { return log.contains("[CustomScale] Apply failed: "); }));
  EXPECT_TRUE(log.contains("disk full"));
  EXPECT_TRUE(log.contains("0# "));
  test_support::pumpFor(50ms);
  EXPECT_EQ(count("session_set_view_style"), switches) << "no switch after a failed store";
  EXPECT_EQ(shown(), moved) << "the move stays shown";
}

// The controls as the Display menu shows them.
class CustomScaleInMenuTest : public CustomScaleTest {
 protected:
  // The shown controls of the open menu, or null.
  CustomScaleMenuControls* inMenu() const {
    // The view may hold controls that are not visible, so the search goes on until it finds a
    // shown one.
    for (auto* w : allOf<CustomScaleMenuControls>(window_->view())) {
      if (w->isVisible()) return w;
    }
    return nullptr;
  }
};

TEST_F(CustomScaleInMenuTest, TheMenuShowsTheControlsOnlyUnderCustomAtTheStoredPercent) {
  shape({});
  run(models::platformFFI(window()).ffiBind().sessionSetUiOption(ffi->sessionId, "custom_scale_percent", "325"));
  storeStyle("custom");
  openMenu("displayMenu");
  ASSERT_TRUE(test_support::pumpUntil([&] { return inMenu() && inMenu()->scaleValue() == 325; }));
  EXPECT_EQ(inMenu()->slider()->accessibleDescription().toStdString(), "325%");
  // 325 % is exactly the middle of the track: 1/3 + 225/1350 = 0.5.
  EXPECT_DOUBLE_EQ(inMenu()->sliderPos(), 0.5);
  // A press of the plus button in the menu moves the zoom and keeps the menu open.
  QToolButton* plus = inMenu()->increaseButton();
  QTest::mouseClick(plus, Qt::LeftButton, Qt::NoModifier, plus->rect().center());
  EXPECT_EQ(inMenu()->scaleValue(), 326);
  EXPECT_TRUE(test_support::pumpUntil([&] { return storedPercents() == std::vector<std::string>{"325", "326"}; }))
      << "the test's own store, then the apply";
  EXPECT_NE(inMenu(), nullptr);
  const double refitted = 3.26 / ffi->canvasModel->devicePixelRatio;
  // The apply has to be over before the loop stores other styles. One still under way could find
  // adaptive and switch back to custom.
  ASSERT_TRUE(test_support::pumpUntil([&] { return std::fabs(ffi->canvasModel->scale - refitted) < 1e-9; }))
      << "the apply ends with the refit";

  for (const char* style : {"adaptive", "original"}) {
    storeStyle(style);
    openMenu("displayMenu");
    // Shows that the menu is really open, so that the missing controls below mean something.
    ASSERT_NE(entry(std::string("view:") + style), nullptr) << style;
    test_support::pumpFor(100ms);
    EXPECT_EQ(inMenu(), nullptr) << style;
  }
}

TEST_F(CustomScaleInMenuTest, ChoosingCustomKeepsTheMenuOpenAndShowsTheControls) {
  shape({});
  storeStyle("original");
  openMenu("displayMenu");
  choose("view:custom");
  ASSERT_TRUE(test_support::pumpUntil([&] { return inMenu() != nullptr; })) << "the controls appear in the open menu";
  EXPECT_NE(entry("view:original"), nullptr) << "the menu stays open";
  // No percent is stored in this test, so the controls settle at 100.
  ASSERT_TRUE(test_support::pumpUntil([&] { return inMenu()->scaleValue() == 100; }));
}

}  // namespace
