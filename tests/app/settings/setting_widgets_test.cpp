/*
 * Works the setting controls for image quality, trackpad speed, edge thickness, choices and audio
 * input in a test window, much as a user would. Where reports are delayed, a ManualClock moves
 * time by hand, so the 1000 ms wait can be checked to the millisecond. Recorded calls and stored
 * values show what reached the core, and where looks matter, pixels of a grabbed picture are
 * compared. Scripted answers are put in place before the widget that asks for them is built.
 */
#include <QComboBox>
#include <QTest>

#include "common/theme.h"
#include "common/widgets/custom_scale_base/value_thumb_look.h"
#include "common/widgets/setting_widgets/audio_input.h"
#include "common/widgets/setting_widgets/setting_widgets.h"
#include "engine/manual_clock.h"
#include "engine/ui_tasks.h"
#include "models/platform_model.h"
#include "settings_fixture.h"

using namespace settings_test;
using namespace std::chrono_literals;
using kestrio::standin::Answer;
using setting_widgets::AudioInput;
using setting_widgets::ComboBox;
using setting_widgets::CustomImageQualityWidget;
using setting_widgets::SimpleWrapper;
using setting_widgets::TrackpadSpeedWidget;

namespace {

// setParent hands the widget to the window's home, which then deletes it, and also hides it, so
// show has to come after. The fixed size matters to tests that read pixels or use a point from one
// widget on another.
template <typename W>
W* showOn(toolkit_test::ToolkitWindow& window, W* widget) {
  widget->setParent(window.home);
  widget->resize(500, 90);
  widget->show();
  toolkit_test::settle();
  return widget;
}

// Moves a step slider to a value as a user's drag does, position by position.
void dragTo(setting_widgets::StepSlider* slider, double value) {
  int target;
  {
    // StepSlider takes values while QSlider counts steps, so the target step is found by setting
    // the value and reading the step back. With signals blocked and the old step restored, the
    // drag starts from where the slider was. The inner block ends the blocking before the drag
    // begins.
    const QSignalBlocker quiet(slider);
    const int from = slider->QSlider::value();
    slider->setValue(value);
    target = slider->QSlider::value();
    slider->QSlider::setValue(from);
  }
  slider->setSliderDown(true);
  while (slider->QSlider::value() != target) {
    slider->QSlider::setValue(slider->QSlider::value() + (target > slider->QSlider::value() ? 1 : -1));
  }
  slider->setSliderDown(false);
}

TEST_F(SettingsTest, QualityDragReportsOnlyTheRestingValue) {
  engine::ManualClock clock;
  auto window = toolkit_test::makeWindow();
  std::vector<double> qualities, rates;
  auto block = showOn(*window, new CustomImageQualityWidget(
                                   window->engine(), {.qualityValue = 50,
                                                      .fpsValue = 30,
                                                      .onQualityChanged = [&](double v) { qualities.push_back(v); },
                                                      .onFpsChanged = [&](double v) { rates.push_back(v); }}));
  dragTo(block->qualitySlider(), 90);
  clock.advance(500ms);
  dragTo(block->qualitySlider(), 20);
  // The second drag restarts the wait. At this point 1499 ms have passed since the drag to 90 but
  // 999 since the one to 20, so nothing is reported, although the label already shows 20%.
  clock.advance(999ms);
  EXPECT_TRUE(qualities.empty());
  EXPECT_EQ(block->qualityLabel()->text(), "20%");
  clock.advance(1ms);
  EXPECT_EQ(qualities, std::vector<double>{20});
  dragTo(block->fpsSlider(), 60);
  clock.advance(1000ms);
  EXPECT_EQ(rates, std::vector<double>{60});
  // A handler going away with its block drops the pending report.
  dragTo(block->fpsSlider(), 90);
  // Deleting a child widget also takes it out of its parent, so the window does not delete it
  // again.
  delete block;
  clock.advance(2000ms);
  EXPECT_EQ(rates, std::vector<double>{60});
}

TEST_F(SettingsTest, QualityStartsSanitisedAndSlidersWithoutHandlersAreOff) {
  struct Case {
    double quality, fps;
    bool wide;
    double shownQuality, shownFps;
    bool moreTicked;
  };
  // Given values come first in a row, then the expected ones. An unusable quality falls back to 50
  // and an unusable fps to 30, not to the nearest limit: 5 gives 50, and so does 150 unless wide
  // is set. The limits 10 and 100 for quality and 5 and 120 for fps are kept as they are. The box
  // is ticked for a wide quality above 100.
  const std::vector<Case> cases = {
      {150, 30, true, 150, 30, true},    {150, 30, false, 50, 30, false}, {5, 4, true, 50, 30, false},
      {2001, 121, true, 50, 30, false},  {100, 120, true, 100, 120, false}, {10, 5, false, 10, 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.quality) + "/" + std::to_string(c.fps) + (c.wide ? " wide" : ""));
    auto window = toolkit_test::makeWindow();
    auto block = showOn(*window, new CustomImageQualityWidget(window->engine(), {.qualityValue = c.quality,
                                                                                 .fpsValue = c.fps,
                                                                                 .onFpsChanged = [](double) {},
                                                                                 .allowWideQuality = c.wide}));
    EXPECT_DOUBLE_EQ(block->qualitySlider()->value(), c.shownQuality);
    EXPECT_DOUBLE_EQ(block->fpsSlider()->value(), c.shownFps);
    EXPECT_EQ(block->moreBox() != nullptr, c.wide);
    if (block->moreBox()) EXPECT_EQ(block->moreBox()->isChecked(), c.moreTicked);
    EXPECT_FALSE(block->qualitySlider()->isEnabled());
    EXPECT_TRUE(block->fpsSlider()->isEnabled());
  }
}

TEST_F(SettingsTest, StoredQuality150OpensWideAndUntickingMoreStores100) {
  engine::ManualClock clock;
  auto window = toolkit_test::makeWindow();
  // Stored before the setting is built, because the widget takes its starting value from there.
  // This is also the first of the two calls counted at the end.
  engine::spawn(models::platformFFI(window->engine()).ffiBind().mainSetUserDefaultOption("custom_image_quality", "150"));
  toolkit_test::settle();
  auto block = showOn(*window, static_cast<CustomImageQualityWidget*>(
                                   setting_widgets::customImageQualitySetting(window->engine())));
  ASSERT_TRUE(block->moreBox());
  EXPECT_TRUE(block->moreBox()->isChecked());
  // The maximum counts steps, not percent. 199 fits steps of 10 from 10 up to 2000, and the 18
  // expected after unticking fits steps of 5 from 10 up to 100.
  EXPECT_EQ(block->qualitySlider()->QSlider::maximum(), 199);
  EXPECT_DOUBLE_EQ(block->qualitySlider()->value(), 150);
  QTest::mouseClick(block->moreBox(), Qt::LeftButton, Qt::NoModifier, QPoint(5, block->moreBox()->height() / 2));
  EXPECT_FALSE(block->wideRange());
  EXPECT_EQ(block->qualitySlider()->QSlider::maximum(), 18);
  // 150 lies past the narrow range and is pulled down to 100. That changes the value, so it is
  // stored after the same 1000 ms wait as a drag.
  EXPECT_EQ(block->qualityLabel()->text(), "100%");
  clock.advance(999ms);
  EXPECT_EQ(storedValue("_peer_options.toml", "custom_image_quality"), "150");
  clock.advance(1ms);
  ASSERT_TRUE(waitFor([] { return storedValue("_peer_options.toml", "custom_image_quality") == "100.0"; }));
  // Ticking it again changes no value: nothing more is reported.
  QTest::mouseClick(block->moreBox(), Qt::LeftButton, Qt::NoModifier, QPoint(5, block->moreBox()->height() / 2));
  clock.advance(2000ms);
  toolkit_test::settle();
  // 100 is valid in the wide range too, so going back changes nothing. The two calls are the 150
  // set above and the 100.0.
  EXPECT_EQ(control::callsOf("main_set_user_default_option").size(), 2u);
}

TEST_F(SettingsTest, FixedQualityOptionDisablesOnlyItsSlider) {
  // The scripted answer names no option, so it holds for quality and fps alike and both sliders
  // are off. They still show their defaults.
  control::script("main_is_option_fixed", Answer{true});
  auto window = toolkit_test::makeWindow();
  auto block = static_cast<CustomImageQualityWidget*>(setting_widgets::customImageQualitySetting(window->engine()));
  showOn(*window, block);
  EXPECT_FALSE(block->qualitySlider()->isEnabled());
  EXPECT_FALSE(block->fpsSlider()->isEnabled());
  EXPECT_DOUBLE_EQ(block->qualitySlider()->value(), 50);
  EXPECT_DOUBLE_EQ(block->fpsSlider()->value(), 30);
}

TEST_F(SettingsTest, TrackpadSpeedIsClampedShownHeldAndReportedOnce) {
  engine::ManualClock clock;
  auto window = toolkit_test::makeWindow();
  auto speed = std::make_shared<SimpleWrapper<int>>(SimpleWrapper<int>{100});
  std::vector<int> reports;
  auto control = showOn(*window, new TrackpadSpeedWidget(speed, [&](int v) { reports.push_back(v); }));
  struct Case {
    const char* typed;
    int held;
    bool applied;
  };
  // The held value carries over from case to case, so the order counts: abc and 12.5 leave the
  // 1000 set before them. 5 is raised to 10 and 2000 lowered to 1000.
  for (const Case& c : std::vector<Case>{{"5", 10, true}, {"2000", 1000, true}, {"abc", 1000, false},
                                         {"12.5", 1000, false}, {"437", 437, true}}) {
    SCOPED_TRACE(c.typed);
    control->field()->setFocus();
    control->field()->selectAll();
    QTest::keyClicks(control->field(), c.typed);
    QTest::keyClick(control->field(), Qt::Key_Return);
    // An applied entry is rewritten as the held number; a refused one stays as typed.
    EXPECT_EQ(control->field()->text().toStdString(), c.applied ? std::to_string(c.held) : c.typed);
    EXPECT_EQ(speed->value, c.held);
    // Letting the whole wait pass gives an applied value its own report; otherwise the next one
    // could replace it before it was sent.
    clock.advance(1000ms);
  }
  EXPECT_EQ(reports, (std::vector<int>{10, 1000, 437}));
  // The slider stops at multiples of 10 only.
  dragTo(control->slider(), 555);
  EXPECT_EQ(speed->value % 10, 0);
  EXPECT_EQ(control->field()->text().toInt(), speed->value);
}

// The thumb's fill at a position of the slider as drawn, and how many white text pixels sit on it.
struct ThumbPixels {
  QColor fill;
  int textPixels = 0;
};
// The position runs from 0 at the lowest value to 1 at the highest. The centre is scaled by the
// pixel ratio because the picture may be finer than widget units. The fill is read 22 left of and
// 9 above the centre, outside the 41 by 13 pixels searched for text, so that a digit is not taken
// for the fill.
ThumbPixels thumbAt(QSlider* slider, double position) {
  const QImage picture = slider->grab().toImage();
  const QPointF centre = custom_scale_base::ValueThumbLook::thumbCentre(*slider, position) * picture.devicePixelRatio();
  ThumbPixels out;
  out.fill = picture.pixelColor(QPoint(int(centre.x()) - 22, int(centre.y()) - 9));
  for (int dx = -20; dx <= 20; ++dx) {
    for (int dy = -6; dy <= 6; ++dy) {
      const QColor c = picture.pixelColor(QPoint(int(centre.x()) + dx, int(centre.y()) + dy));
      if (c.red() > 240 && c.green() > 240 && c.blue() > 240) ++out.textPixels;
    }
  }
  return out;
}

TEST_F(SettingsTest, EdgeThicknessShowsItsValueOnTheThumbThatFollowsThePointer) {
  auto window = toolkit_test::makeWindow();
  std::vector<double> reports;
  auto control = showOn(*window, new setting_widgets::EdgeThicknessControl(100, [&](double v) { reports.push_back(v); }));
  auto slider = control->slider();
  EXPECT_TRUE(control->findChildren<QLabel*>().empty()) << "the value is on the thumb, not beside it";
  // The accent deepened until the white value reads on it.
  const QColor accent = common::MyTheme::lightTheme().accentFill;
  // The range is 20 to 150, so the value 100 sits at (100 - 20) / 130, about 0.62 of the way.
  ThumbPixels thumb = thumbAt(slider, 80.0 / 130);
  EXPECT_EQ(thumb.fill, accent);
  EXPECT_GT(thumb.textPixels, 10) << "the value is written on it";
  EXPECT_NE(thumbAt(slider, 1).fill, accent) << "no thumb at the end yet";

  // A drag shows where it is and reports where it is released.
  const auto at = [&](double position) { return custom_scale_base::ValueThumbLook::thumbCentre(*slider, position).toPoint(); };
  QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, at(0.5));
  QTest::mouseMove(slider, at(0.9));
  QTest::mouseMove(slider, at(1));
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(slider->accessibleDescription().toStdString(), "150px");
  QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, at(1));
  EXPECT_EQ(reports, std::vector<double>{150});
  EXPECT_EQ(slider->accessibleName().toStdString(), "150");
  EXPECT_EQ(thumbAt(slider, 1).fill, accent);
  QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, at(0));
  EXPECT_EQ(reports, (std::vector<double>{150, 20}));

  auto fixed = showOn(*window, new setting_widgets::EdgeThicknessControl(60, std::nullopt));
  fixed->move(0, 100);
  // The point is measured on the first slider. It fits this one because showOn gives both controls
  // the same size. The value 60 stays at (60 - 20) / 130, where the grey thumb is looked for
  // below.
  QTest::mouseClick(fixed->slider(), Qt::LeftButton, Qt::NoModifier, at(1));
  EXPECT_DOUBLE_EQ(fixed->slider()->value(), 60) << "without a callback the slider does not move";
  EXPECT_NE(thumbAt(fixed->slider(), 40.0 / 130).fill, accent) << "a disabled thumb is grey";
}

TEST_F(SettingsTest, ComboBoxShowsTheInitialKeysValueOrTheFirst) {
  auto window = toolkit_test::makeWindow();
  std::vector<std::string> chosen;
  auto onChanged = [&](const std::string& key) { chosen.push_back(key); };
  auto missing = showOn(*window, new ComboBox(window->engine(), {"a", "b"}, {"Alpha", "Beta"}, "zzz", onChanged, true));
  EXPECT_EQ(missing->shownValue(), "Alpha");
  EXPECT_EQ(missing->box()->currentText(), "Alpha");
  // Index 0 is already shown, so choosing it is no change and is not reported.
  missing->choose(0);
  EXPECT_TRUE(chosen.empty());
  missing->choose(1);
  EXPECT_EQ(chosen, std::vector<std::string>{"b"});
  // Two keys with one shown text: a choice names the first.
  auto twins = showOn(*window, new ComboBox(window->engine(), {"x", "y", "z"}, {"Same", "Other", "Same"}, "y", onChanged, true));
  EXPECT_EQ(twins->box()->currentText(), "Other");
  twins->choose(2);
  EXPECT_EQ(chosen.back(), "x");
  auto disabled = showOn(*window, new ComboBox(window->engine(), {"a", "b"}, {"Alpha", "Beta"}, "b", onChanged, false));
  EXPECT_FALSE(disabled->box()->isEnabled());
  disabled->choose(0);
  // The two entries are b and x; the disabled box added none.
  EXPECT_EQ(chosen.size(), 2u);
}

// The arrow lies inside the rounded field: nothing is drawn at the field's corners outside its rounding,
// and the arrow shows at its right end.
TEST_F(SettingsTest, ComboBoxArrowStaysInsideTheRoundedField) {
  auto window = toolkit_test::makeWindow();
  auto combo = showOn(*window, new ComboBox(window->engine(), {"a"}, {"Alpha"}, "a", {}, true));
  combo->move(20, 20);
  toolkit_test::settle();
  QComboBox* box = combo->box();
  const QImage picture = window->home->grab().toImage();
  const QRect field(box->mapTo(window->home, QPoint(0, 0)), box->size());
  // The background colour, taken 3 pixels left of the field at half its height; the move to 20, 20
  // keeps that point inside the picture. A corner pixel of the same colour means the rounding left
  // it free.
  const QRgb outside = picture.pixel(field.left() - 3, field.center().y());
  for (const QPoint corner : {QPoint(field.left() + 1, field.top() + 1), QPoint(field.right() - 1, field.top() + 1),
                              QPoint(field.left() + 1, field.bottom() - 1), QPoint(field.right() - 1, field.bottom() - 1)}) {
    EXPECT_EQ(picture.pixel(corner), outside) << "drawn at " << corner.x() << "," << corner.y();
  }
  const QRgb fill = picture.pixel(field.center());
  bool arrow = false;
  // The strip leaves out 4 pixels above and below and a few at the right, so that the border is
  // not taken for an arrow.
  for (int x = field.right() - 30; x < field.right() - 2; ++x) {
    for (int y = field.top() + 4; y < field.bottom() - 4; ++y) arrow = arrow || picture.pixel(x, y) != fill;
  }
  EXPECT_TRUE(arrow) << "no arrow at the field's right end";
}

TEST_F(SettingsTest, AudioInputOffersSystemSoundFirstAndStoresItAsEmpty) {
  control::script("main_audio_support_loopback", Answer{true});
  control::script("main_get_sound_inputs", Answer{nlohmann::json::array({"Mic 1", "Mic 2"})});
  auto window = toolkit_test::makeWindow();
  std::vector<std::string> devices;
  std::string current;
  AudioInput::SetDevice set;
  auto view = AudioInput::view(
      window->engine(),
      [&](const std::vector<std::string>& d, const std::string& c, AudioInput::SetDevice s) -> QWidget* {
        devices = d;
        current = c;
        set = s;
        return new QWidget;
      },
      false, false);
  showOn(*window, view);
  // The builder may run after view has returned. It fills set last, so a usable set means that
  // devices and current are filled too.
  ASSERT_TRUE(waitFor([&] { return static_cast<bool>(set); }));
  EXPECT_EQ(devices, (std::vector<std::string>{"System Sound", "Mic 1", "Mic 2"}));
  EXPECT_EQ(current, "System Sound");
  set("Mic 2");
  ASSERT_TRUE(waitFor([] { return storedValue("2.toml", "audio-input") == "Mic 2"; }));
  set("System Sound");
  // System Sound is a label, not a device name, so it is stored as an empty string. The wait ends
  // once Mic 2 is gone, and the last check pins the exact arguments.
  ASSERT_TRUE(waitFor([] { return storedValue("2.toml", "audio-input") != "Mic 2"; }));
  EXPECT_NE(storedValue("2.toml", "audio-input").value_or(""), "System Sound");
  ASSERT_FALSE(control::callsOf("main_set_option").empty());
  EXPECT_EQ(control::callsOf("main_set_option").back().values(), nlohmann::json::array({"audio-input", ""}));
}

TEST_F(SettingsTest, AudioInputWithoutDevicesBuildsNothing) {
  auto window = toolkit_test::makeWindow();
  bool built = false;
  auto view = AudioInput::view(
      window->engine(), [&](const auto&, const auto&, auto) -> QWidget* {
        built = true;
        return new QWidget;
      },
      false, false);
  showOn(*window, view);
  // Nothing happening gives no event to wait for, so 50 ms are allowed for an unwanted build to
  // show.
  test_support::pumpFor(50ms);
  EXPECT_FALSE(built);
  EXPECT_TRUE(view->findChildren<QWidget*>().empty());
}

TEST_F(SettingsTest, VoiceCallChooserUsesTheVoiceCallDevice) {
  control::script("get_voice_call_input_device", Answer{"Headset"});
  auto window = toolkit_test::makeWindow();
  auto current = std::make_shared<std::string>();
  // The engine and the pointer are parameters, not captures. A coroutine keeps its parameters in
  // its frame, while captures belong to the lambda object, which is gone after this statement.
  engine::spawn([](engine::Engine& w, std::shared_ptr<std::string> out) -> QCoro::Task<> {
    auto alive = engine::guard(w);
    *out = co_await alive(AudioInput::getValue(w, true, true));
    co_await alive(AudioInput::setDevice(w, "Mic 1", true, true));
  }(window->engine(), current));
  // The coroutine reads before it writes, so once the set call is recorded, current has been
  // filled.
  ASSERT_TRUE(waitFor([] { return !control::callsOf("set_voice_call_input_device").empty(); }));
  EXPECT_EQ(*current, "Headset");
  EXPECT_EQ(control::callsOf("set_voice_call_input_device").back().values(), nlohmann::json::array({true, "Mic 1"}));
  EXPECT_TRUE(control::callsOf("main_set_option").empty());
}

}  // namespace
