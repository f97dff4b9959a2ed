// The Display menu's sections: their order, when each shows, and how its scroll and view-style items keep the
// menu open or close it.
#include <QLabel>
#include <QPropertyAnimation>
#include <QVBoxLayout>

#include "common/widgets/setting_widgets/setting_widgets.h"
#include "desktop/widgets/remote_toolbar/display_sections.h"
#include "desktop/widgets/remote_toolbar/fade_switcher.h"
#include "models/canvas_model.h"
#include "models/ffi_model.h"
#include "display_fixture.h"

using namespace toolbar_test;

namespace {

using Rows = std::vector<std::string>;

TEST_F(DisplayMenuTest, DefaultAndCameraSessionsShowTheirSectionsInOrder) {
  everySection();
  useViewStyle("original");
  openDisplay();
  ASSERT_TRUE(test_support::pumpUntil([&] { return entry("codec") != nullptr && entry("scroll:scrollauto"); }));
  EXPECT_EQ(rows(), (Rows{"view", "---", "scroll", "---", "imageQuality", "codec", "virtualDisplay", "---", "cursor",
                          "---", "display", "privacy"}));
  closeMenus();

  openCameraInView();
  ASSERT_EQ(ffi->connType, models::ConnType::viewCamera);
  ffi->ffiModel->pi->features.privacyMode = true;
  ffi->ffiModel->pi->platformAdditions = {{"is_installed", true}, {"idd_impl", "kestrio_idd"}};
  openCameraDisplay();
  choose("view:original");
  ASSERT_TRUE(test_support::pumpUntil([&] { return ffi->canvasModel->viewStyle.style == "original"; }, 3s));
  openCameraDisplay();
  ASSERT_TRUE(test_support::pumpUntil([&] { return entry("codec") != nullptr && entry("scroll:scrollauto"); }));
  EXPECT_EQ(rows(), (Rows{"view", "---", "scroll", "---", "imageQuality", "codec", "---", "display"}));
  EXPECT_EQ(shownEntries("display:"), (std::vector<std::string>{tr("Show quality monitor")}));
  closeMenus();
}

TEST_F(DisplayMenuTest, TheScrollSectionFollowsTheViewStyleAndTheImage) {
  const std::vector<std::string> scrollItems = {"scrollauto", "scrollbar", "scrolledge"};
  openDisplay();
  EXPECT_TRUE(shownEntries("scroll:").empty()) << "adaptive: no scroll section";
  closeMenus();

  useViewStyle("original");
  ASSERT_TRUE(ffi->canvasModel->imageOverflow.get()) << "a 1920 x 1080 display in a smaller window";
  openDisplay();
  // The section shows once the core told the scroll style.
  ASSERT_TRUE(test_support::pumpUntil([&] { return shownEntries("scroll:") == scrollItems; }))
      << ::testing::PrintToString(shownEntries(""));
  for (const std::string& item : scrollItems) EXPECT_TRUE(isEnabled("scroll:" + item)) << item;
  const std::vector<std::pair<std::string, std::string>> labels = {
      {"view:original", "Scale original"}, {"view:adaptive", "Scale adaptive"}, {"view:custom", "Scale custom"},
      {"scroll:scrollauto", "Auto scroll"}, {"scroll:scrollbar", "Scrollbar"},  {"scroll:scrolledge", "Edge scroll"}};
  for (const auto& [name, key] : labels) {
    QLabel* label = findAs<QLabel>(entry(name));
    ASSERT_NE(label, nullptr) << name;
    EXPECT_EQ(label->text().toStdString(), tr(key)) << name;
  }

  // The image shrinks below the view while the menu is open: the items stay and turn disabled.
  ffi->canvasModel->imageOverflow.set(false);
  // Wait for the items themselves, not only for a disabled one.
  EXPECT_TRUE(test_support::pumpUntil(
      [&] { return shownEntries("scroll:") == scrollItems && !isEnabled("scroll:scrollauto"); }))
      << ::testing::PrintToString(shownEntries(""));
  for (const std::string& item : scrollItems) EXPECT_FALSE(isEnabled("scroll:" + item)) << item;
  closeMenus();

  // Custom at 10 %: the image is smaller than the view.
  standin::control::script("session_get_ui_option", standin::Answer{"10"});
  useViewStyle("custom");
  ASSERT_TRUE(test_support::pumpUntil([&] { return !ffi->canvasModel->imageOverflow.get(); }));
  openDisplay();
  ASSERT_TRUE(test_support::pumpUntil([&] { return shownEntries("scroll:") == scrollItems; }));
  for (const std::string& item : scrollItems) EXPECT_FALSE(isEnabled("scroll:" + item)) << item;
}

// The open menu's scroll section read again keeps its rows and changes them in place: at no turn of the loop
// between the change and the new answers is it missing; a failed read empties it.
TEST_F(DisplayMenuTest, TheScrollSectionKeepsItsRowsWhileItIsReadAgain) {
  const std::vector<std::string> scrollItems = {"scrollauto", "scrollbar", "scrolledge"};
  useViewStyle("original");
  openDisplay();
  // The section shows once the core told the scroll style.
  ASSERT_TRUE(test_support::pumpUntil([&] { return shownEntries("scroll:") == scrollItems; }))
      << ::testing::PrintToString(shownEntries(""));
  // Turns the loop one pass at a time until done, recording the passes that showed the section otherwise.
  auto everyTurnUntil = [&](const std::function<bool()>& done) {
    std::vector<std::string> gaps;
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 3000) {
      QCoreApplication::processEvents();
      if (shownEntries("scroll:") != scrollItems) gaps.push_back(::testing::PrintToString(rows()));
    }
    EXPECT_TRUE(done());
    return gaps;
  };
  auto selected = [&](const std::string& name) {
    auto radio = dynamic_cast<remote_toolbar::RdoMenuButton*>(entry(name));
    return radio && radio->selected();
  };
  // A click that turns the loop no further.
  auto press = [&](const std::string& name) {
    QWidget* w = entry(name);
    ASSERT_NE(w, nullptr) << name;
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
  };

  // The image shrinks below the view: the same items, disabled.
  ffi->canvasModel->imageOverflow.set(false);
  EXPECT_EQ(everyTurnUntil([&] { return !isEnabled("scroll:scrollauto"); }), std::vector<std::string>{});
  for (const std::string& item : scrollItems) EXPECT_FALSE(isEnabled("scroll:" + item)) << item;
  ffi->canvasModel->imageOverflow.set(true);
  ASSERT_TRUE(test_support::pumpUntil([&] { return isEnabled("scroll:scrollauto"); }));

  // "Scale custom" keeps the menu open and builds it again.
  press("view:custom");
  EXPECT_EQ(everyTurnUntil([&] { return selected("view:custom") && rows().size() > 1 && rows()[1] == "customScale"; }),
            std::vector<std::string>{});
  EXPECT_FALSE(selected("view:original")) << "the kept answer is gone";

  // Read again and failing: the kept rows go, the failure is logged, the other sections stand.
  test_support::pumpFor(1100ms);  // the log takes one failed read a second
  test_support::UiLog log;
  standin::control::script("session_get_edge_scroll_edge_thickness",
                           standin::Failure{"io", "the peer went away", nullptr});
  press("scroll:scrolledge");
  ASSERT_TRUE(test_support::pumpUntil([&] { return log.contains("the peer went away"); }));
  test_support::pumpFor(50ms);
  EXPECT_TRUE(shownEntries("scroll:").empty());
  EXPECT_NE(entry("view:original"), nullptr);
  EXPECT_NE(entry("imageQuality"), nullptr);
}

TEST_F(DisplayMenuTest, ScrollChoicesKeepTheMenuOpenOnlyUnderScrollEdge) {
  useViewStyle("original");
  struct Step {
    const char* choice;
    bool staysOpen;
  };
  // From "scrollauto": ScrollEdge never closes; under it ScrollAuto keeps the menu open too; under "scrollbar"
  // (set by the core) ScrollAuto closes it.
  const std::vector<Step> steps = {{"scrolledge", true}, {"scrollauto", true}, {"scrollbar", false}};
  openDisplay();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.choice);
    if (!entry("view:original")) openDisplay();
    const size_t sent = count("session_set_scroll_style");
    ASSERT_TRUE(test_support::pumpUntil([&] { return entry(std::string("scroll:") + step.choice) != nullptr; }));
    choose(std::string("scroll:") + step.choice);
    ASSERT_TRUE(test_support::pumpUntil([&] { return count("session_set_scroll_style") == sent + 1; }));
    EXPECT_EQ(argsOf("session_set_scroll_style").back(), (nlohmann::json{sessionText(), step.choice}));
    if (step.staysOpen) {
      // Built again: the new choice is selected once its answers are in. A closed menu is not opened
      // again, so its rows would never come back.
      auto selected = [&] {
        auto radio = dynamic_cast<remote_toolbar::RdoMenuButton*>(entry(std::string("scroll:") + step.choice));
        return entry("view:original") != nullptr && radio && radio->selected();
      };
      EXPECT_TRUE(test_support::pumpUntil(selected)) << "the menu stays open";
    } else {
      EXPECT_TRUE(test_support::pumpUntil([&] { return entry("view:original") == nullptr; }, 2s));
      test_support::pumpFor(300ms);
      EXPECT_EQ(entry("view:original"), nullptr) << "the menu closes and is not built again";
    }
  }
  openDisplay();
  ASSERT_TRUE(test_support::pumpUntil([&] { return entry("scroll:scrollauto") != nullptr; }));
  const size_t sent = count("session_set_scroll_style");
  choose("scroll:scrollauto");
  EXPECT_TRUE(test_support::pumpUntil([&] { return entry("view:original") == nullptr; }, 2s))
      << "under scrollbar, ScrollAuto closes the menu";
  ASSERT_TRUE(test_support::pumpUntil([&] { return count("session_set_scroll_style") == sent + 1; }));
  const size_t reads = count("session_get_scroll_style");
  test_support::pumpFor(200ms);
  EXPECT_EQ(count("session_get_scroll_style"), reads) << "a closed menu is not built behind the scenes";
}

TEST_F(DisplayMenuTest, TheEdgeThicknessShowsUnderScrollEdgeAndSendsWholePixels) {
  useViewStyle("original");
  openDisplay();
  auto thickness = [&]() -> setting_widgets::EdgeThicknessControl* {
    for (auto* control : allOf<setting_widgets::EdgeThicknessControl>(window_->view())) {
      if (control->isVisible()) return control;
    }
    return nullptr;
  };
  ASSERT_TRUE(test_support::pumpUntil([&] { return entry("scroll:scrollauto") != nullptr; }));
  EXPECT_EQ(thickness(), nullptr) << "hidden under scrollauto";
  choose("scroll:scrolledge");
  ASSERT_TRUE(test_support::pumpUntil([&] { return thickness() != nullptr; }));
  EXPECT_DOUBLE_EQ(thickness()->slider()->value(), 100) << "the stored default";

  thickness()->slider()->onMoved(37.6);
  ASSERT_TRUE(test_support::pumpUntil([&] { return count("session_set_edge_scroll_edge_thickness") == 1; }));
  EXPECT_EQ(argsOf("session_set_edge_scroll_edge_thickness").back(), (nlohmann::json{sessionText(), 38}));
  EXPECT_TRUE(test_support::pumpUntil([&] { return thickness() && thickness()->slider()->value() == 38; }))
      << "the menu is built again from the stored value";
  EXPECT_NE(entry("view:original"), nullptr) << "and stays open";
}

TEST_F(DisplayMenuTest, ChoosingCustomKeepsTheMenuOpenAndDropsTheDividerBeforeTheControls) {
  useViewStyle("original");
  openDisplay();
  ASSERT_TRUE(test_support::pumpUntil([&] { return entry("scroll:scrollauto") != nullptr; }));
  const Rows fromOriginal = rows();
  ASSERT_GE(fromOriginal.size(), 3u);
  EXPECT_EQ(Rows(fromOriginal.begin(), fromOriginal.begin() + 3), (Rows{"view", "---", "scroll"}));
  choose("view:custom");
  ASSERT_TRUE(test_support::pumpUntil([&] { return count("session_set_view_style") > 0 &&
                                                   argsOf("session_set_view_style").back()[1] == "custom"; }));
  auto customSelected = [&] {
    auto radio = dynamic_cast<remote_toolbar::RdoMenuButton*>(entry("view:custom"));
    return radio && radio->selected();
  };
  ASSERT_TRUE(test_support::pumpUntil(customSelected)) << "the menu stays open and is built again";
  ASSERT_TRUE(test_support::pumpUntil([&] {
    return entry("scroll:scrollauto") != nullptr && rows().size() >= 4 && rows()[1] == "customScale";
  }));
  const Rows underCustom = rows();
  // The divider is the controls' own, under them.
  EXPECT_EQ(Rows(underCustom.begin(), underCustom.begin() + 4), (Rows{"view", "customScale", "---", "scroll"}));
  auto place = findAs<remote_toolbar::FadeSwitcher>(bodyOf("view:custom"));
  ASSERT_NE(place, nullptr) << "the custom-scale place stands in the menu";
  // The controls fade in once they are laid out with a size, a loop turn or more after the rows show.
  EXPECT_TRUE(test_support::pumpUntil([&] { return place->child() && place->child()->graphicsEffect(); }));
  auto effect = place->child() ? place->child()->graphicsEffect() : nullptr;
  auto fade = effect ? effect->findChild<QPropertyAnimation*>() : nullptr;
  if (fade) {
    EXPECT_EQ(fade->easingCurve().type(), QEasingCurve::OutCubic) << "the controls fade in";
    EXPECT_EQ(fade->duration(), 220);
  } else {
    EXPECT_NE(effect, nullptr) << "the controls faded in";
  }
  EXPECT_TRUE(test_support::pumpUntil([&] { return place->opacity() == 1; }, 1s));

  // Another style from "custom" closes the menu.
  choose("view:adaptive");
  EXPECT_TRUE(test_support::pumpUntil([&] { return entry("view:original") == nullptr; }, 2s));
}

TEST_F(DisplayMenuTest, CodecAndImageQualitySubmenus) {
  standin::control::script("session_alternative_codecs", standin::Answer{R"({"vp8":false,"av1":false})"});
  openDisplay();
  test_support::pumpFor(100ms);
  EXPECT_EQ(entry("codec"), nullptr) << "no codec besides VP9: no submenu";
  standin::control::script("session_get_image_quality", standin::Answer{nullptr});
  closeMenus();
  openDisplay();
  ASSERT_TRUE(test_support::pumpUntil([&] { return entry("imageQuality") != nullptr; }));
  openSubmenu("imageQuality");
  EXPECT_EQ(shownEntries("quality:"), (std::vector<std::string>{"best", "balanced", "low", "custom"}));
  for (const std::string& value : shownEntries("quality:")) {
    auto radio = dynamic_cast<remote_toolbar::RdoMenuButton*>(entry("quality:" + value));
    ASSERT_NE(radio, nullptr);
    EXPECT_FALSE(radio->selected()) << value << ": none answered, none selected";
  }
  EXPECT_EQ(findAs<QLabel>(entry("quality:low"))->text().toStdString(), tr("Optimize reaction time"));
}

TEST_F(DisplayMenuTest, AFailedReadLeavesOnlyItsSectionEmpty) {
  struct Case {
    const char* operation;
    const char* section;
    nlohmann::json answer;  // once it works again
  };
  const std::vector<Case> cases = {{"session_get_image_quality", "imageQuality", "balanced"},
                                   {"session_alternative_codecs", "codec", R"({"av1":true})"}};
  for (const Case& c : cases) standin::control::script(c.operation, standin::Answer{c.answer});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    // The log takes one failed read a second.
    test_support::pumpFor(1100ms);
    test_support::UiLog log;
    standin::control::script(c.operation, standin::Failure{"io", "the peer went away", nullptr});
    openDisplay();
    test_support::pumpFor(100ms);
    EXPECT_EQ(entry(c.section), nullptr);
    EXPECT_NE(entry("view:original"), nullptr) << "the other sections stand";
    EXPECT_TRUE(log.contains("the peer went away")) << "the failure is logged";
    closeMenus();
    standin::control::script(c.operation, standin::Answer{c.answer});
  }
}

}  // namespace

TEST(FadeSwitcher, ContentFadesInWithEaseOutAndAReplacedChildFadesOutWithEaseIn) {
  remote_toolbar::FadeSwitcher place(remote_toolbar::emptyBox());
  place.show();
  auto fadeOf = [](QWidget* widget) -> QPropertyAnimation* {
    auto effect = widget ? widget->graphicsEffect() : nullptr;
    return effect ? effect->findChild<QPropertyAnimation*>() : nullptr;
  };
  EXPECT_EQ(fadeOf(place.child()), nullptr) << "an empty box does not fade";
  EXPECT_DOUBLE_EQ(place.opacity(), 1);

  // Content arriving in the shown child fades it in.
  auto controls = new QWidget;
  auto layout = new QVBoxLayout(controls);
  layout->setContentsMargins(0, 0, 0, 0);
  place.setChild(controls);
  EXPECT_EQ(fadeOf(controls), nullptr) << "the new child has no content yet";
  layout->addWidget(new QLabel("controls"));
  test_support::pumpUntil([&] { return fadeOf(controls) != nullptr; }, 1s);
  QPropertyAnimation* fadeIn = fadeOf(controls);
  ASSERT_NE(fadeIn, nullptr);
  EXPECT_EQ(fadeIn->duration(), 220);
  EXPECT_EQ(fadeIn->easingCurve().type(), QEasingCurve::OutCubic);
  EXPECT_LT(place.opacity(), 1);
  ASSERT_TRUE(test_support::pumpUntil([&] { return place.opacity() == 1; }, 1s));

  QPointer<QWidget> old = controls;
  auto next = new QLabel("next");
  place.setChild(next);
  QPropertyAnimation* fadeOut = fadeOf(old);
  ASSERT_NE(fadeOut, nullptr);
  EXPECT_EQ(fadeOut->duration(), 220);
  EXPECT_EQ(fadeOut->easingCurve().type(), QEasingCurve::InCubic);
  ASSERT_NE(fadeOf(next), nullptr) << "the new child with content fades in at once";
  EXPECT_TRUE(test_support::pumpUntil([&] { return old.isNull() || old->isHidden(); }, 1s))
      << "the old child goes once faded out";
  EXPECT_EQ(place.child(), next);
}
