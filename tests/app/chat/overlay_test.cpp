#include <QLabel>
#include <QTest>

#include "common/dialog_manager.h"
#include "common/widgets/overlay/draggable.h"
#include "common/widgets/overlay/mobile_actions.h"
#include "desktop/pages/remote_page.h"
#include "desktop/pages/remote_tab_page.h"
#include "engine/manual_clock.h"
#include "libkestrio/simulated_peer.h"
#include "models/canvas_model.h"
#include "models/ffi_model.h"
#include "models/platform_model.h"
#include "chat_fixture.h"

using namespace chat_test;
using widgets::DraggableKeyPosition;

namespace {

std::vector<std::string> storedTexts(const std::string& key) {
  std::vector<std::string> texts;
  for (const nlohmann::json& args : argsOf("set_local_ui_option")) {
    if (args[0] == key) texts.push_back(args[1].get<std::string>());
  }
  return texts;
}

TEST(DraggableKeyPositionTest, StoredTextsReadAndWrite) {
  struct Case {
    std::string text;
    std::optional<QPointF> pos;
  };
  const std::vector<Case> cases = {
      {"", std::nullopt},          {"abc", std::nullopt},      {"1,2,3", std::nullopt},
      {"5", std::nullopt},         {"x,2", std::nullopt},      {"100.5,-3", QPointF(100.5, -3.0)},
      {"20.0,80.0", QPointF(20, 80)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DraggableKeyPosition::parse(c.text), c.pos);
  }
  EXPECT_EQ(DraggableKeyPosition::format(QPointF(20, 80)), "20.0,80.0");
  EXPECT_EQ(DraggableKeyPosition::format(QPointF(100.5, -3)), "100.5,-3.0");
  EXPECT_EQ(DraggableKeyPosition::format(QPointF(0.1, 1e21)), "0.1,1e+21");
  const QPointF odd(1.0 / 3.0, -2.5e-7);
  EXPECT_EQ(DraggableKeyPosition::parse(DraggableKeyPosition::format(odd)), odd) << "the text reads back exactly";
}

class OverlayTest : public ChatTest {};

TEST_F(OverlayTest, LoadReadsTheStoredPositionsAndDragsWithin500msWriteOnce) {
  engine::ManualClock clock;
  run(models::platformFFI(window()).ffiBind().setLocalUiOption("draggablePositionChat", "100.5,-3"));
  run(models::platformFFI(window()).ffiBind().setLocalUiOption("draggablePositionMobile", "1,2,3"));
  widgets::DraggablePositions& positions = widgets::draggablePositions(window());
  positions.load(window());
  EXPECT_EQ(positions.chat.pos(), QPointF(100.5, -3.0));
  EXPECT_TRUE(positions.mobileActions.isInvalid());
  EXPECT_TRUE(positions.ios.isInvalid());

  control::reset();
  for (int i = 1; i <= 5; ++i) {
    positions.chat.update(QPointF(i, 80));
    clock.advance(std::chrono::milliseconds(300));
  }
  positions.chat.update(QPointF(20, 80));
  clock.advance(std::chrono::milliseconds(499));
  test_support::pumpFor(10ms);
  EXPECT_TRUE(storedTexts("draggablePositionChat").empty()) << "nothing before a 500 ms pause";
  clock.advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(test_support::pumpUntil([&] { return !storedTexts("draggablePositionChat").empty(); }));
  test_support::pumpFor(10ms);
  EXPECT_EQ(storedTexts("draggablePositionChat"), std::vector<std::string>{"20.0,80.0"});
}

TEST_F(OverlayTest, DragsStopAtTheEdges) {
  DraggableKeyPosition position("draggablePositionChat");
  position.load(window());
  position.update(QPointF(50, 50));
  QWidget parent;
  parent.resize(400, 300);
  widgets::Draggable draggable({.position = &position, .width = 100, .height = 50},
                               [](QWidget* p, widgets::Draggable::DragHandler) { return new QLabel("x", p); }, &parent);
  draggable.resize(400, 300);
  struct Case {
    QPointF delta;
    QPointF expected;
  };
  const std::vector<Case> cases = {
      {{1000, 0}, {300, 50}}, {{0, 1000}, {300, 250}}, {{-5000, 0}, {0, 250}},
      {{0, -5000}, {0, 0}},   {{30, 40}, {30, 40}},
  };
  for (const Case& c : cases) {
    draggable.onPanUpdate(c.delta);
    EXPECT_EQ(position.pos(), c.expected);
    EXPECT_EQ(draggable.content()->pos(), c.expected.toPoint());
  }
  EXPECT_TRUE(draggable.mask().contains(QPoint(40, 50)));
  EXPECT_FALSE(draggable.mask().contains(QPoint(300, 200))) << "presses beside the view go through";
}

TEST_F(OverlayTest, AnOnScreenKeyboardLiftsTheViewAndItComesBackAfter) {
  DraggableKeyPosition position("draggablePositionChat");
  position.load(window());
  position.update(QPointF(10, 200));
  QWidget parent;
  parent.resize(400, 600);
  widgets::Draggable draggable({.checkKeyboard = true, .position = &position, .width = 250, .height = 350},
                               [](QWidget* p, widgets::Draggable::DragHandler) { return new QLabel("x", p); }, &parent);
  draggable.resize(400, 600);
  double inset = 0;
  draggable.bottomInset = [&] { return inset; };
  draggable.rebuild();
  inset = 200;
  draggable.rebuild();  // the keyboard appears: the position is remembered
  EXPECT_EQ(position.pos(), QPointF(10, 200));
  draggable.rebuild();  // still up and covering the view: it moves above the keyboard
  EXPECT_EQ(position.pos(), QPointF(10, 50));
  inset = 0;
  draggable.rebuild();
  EXPECT_EQ(position.pos(), QPointF(10, 200)) << "back where it was once the keyboard went away";
}

TEST_F(OverlayTest, APositionOutsideASmallerWindowIsPulledInAndStored) {
  engine::ManualClock clock;
  struct Case {
    QPointF stored;
    QPointF adjusted;
  };
  const QSizeF view(800, 600);
  const std::vector<Case> cases = {
      {{700, 100}, {550, 100}},   // right edge
      {{100, 400}, {100, 222}},   // bottom, 28 pixels free
      {{-30, 100}, {0, 100}},     // left
      {{100, -30}, {100, 0}},     // top
      {{900, 900}, {550, 222}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(DraggableKeyPosition::format(c.stored));
    control::reset();
    DraggableKeyPosition position("draggablePositionChat");
    position.load(window());
    position.update(c.stored);
    clock.advance(std::chrono::milliseconds(600));
    test_support::pumpFor(5ms);
    control::reset();
    position.tryAdjust(250, 350, 1, view);
    EXPECT_EQ(position.pos(), c.adjusted);
    clock.advance(std::chrono::milliseconds(600));
    ASSERT_TRUE(test_support::pumpUntil([&] { return !storedTexts("draggablePositionChat").empty(); }));
    EXPECT_EQ(storedTexts("draggablePositionChat").back(), DraggableKeyPosition::format(c.adjusted));
  }
  control::reset();
  DraggableKeyPosition fitting("draggablePositionChat");
  fitting.load(window());
  fitting.update(QPointF(20, 80));
  clock.advance(std::chrono::milliseconds(600));
  test_support::pumpFor(5ms);
  control::reset();
  fitting.tryAdjust(250, 350, 1, view);
  clock.advance(std::chrono::milliseconds(600));
  test_support::pumpFor(20ms);
  EXPECT_TRUE(storedTexts("draggablePositionChat").empty()) << "a fitting position is not stored again";
  EXPECT_EQ(fitting.pos(), QPointF(20, 80));
}

TEST_F(OverlayTest, TheFirstMobileBarIsCentredAboveTheBottomAtTwiceTheCanvasScale) {
  struct Case {
    double canvasScale;
    double s;
  };
  for (const Case& c : std::vector<Case>{{1.0, 2.0}, {0.3, 0.85}}) {
    SCOPED_TRACE(c.canvasScale);
    auto session = newSession();
    widgets::DraggablePositions& positions = widgets::draggablePositions(window());
    positions.load(window());
    ASSERT_TRUE(positions.mobileActions.isInvalid());
    session->canvasModel->scale = c.canvasScale;
    QWidget page;
    page.resize(1000, 700);
    auto* entry = common::makeMobileActionsOverlayEntry([] {}, session);
    entry->setParent(&page);
    entry->resize(1000, 700);
    page.show();
    ASSERT_NE(entry->bar(), nullptr);
    const QPointF expected((1000 - 200 * c.s) / 2, 700 - 125 * c.s);
    EXPECT_EQ(positions.mobileActions.pos(), expected);
    EXPECT_EQ(entry->bar()->content()->size(), QSizeF(200 * c.s, 45 * c.s).toSize());
    EXPECT_EQ(entry->bar()->content()->pos(), expected.toPoint());
    positions.mobileActions.update(DraggableKeyPosition::kInvalid);
  }
}

TEST_F(OverlayTest, AnAndroidPeerGetsTheMobileBarWhoseButtonsNavigate) {
  kestrio::standin::control::simulatePeer({.platform = "Android", .framesPerSecond = 10});
  auto* tabs = new desktop::ConnectionTabPage(window(), {{"windowId", 1}, {"id", "555"}});
  std::unique_ptr<desktop::ConnectionTabPage> owner(tabs);
  tabs->resize(1000, 700);
  tabs->show();
  desktop::RemotePage* remote = tabs->page("555");
  // The page builds its layers again once the first picture arrived: take the entry after that.
  widgets::MobileActionsOverlayEntry* entry = nullptr;
  ASSERT_TRUE(test_support::pumpUntil([&] {
    if (remote->ffi()->ffiModel->waitingForFirstImage.get()) return false;
    entry = dynamic_cast<widgets::MobileActionsOverlayEntry*>(remote->lowerOverlaySlot());
    return entry && entry->isVisible() && entry->bar();
  }, 5s));
  control::reset();
  QTest::mouseClick(entry->bar()->button(1), Qt::LeftButton);
  ASSERT_TRUE(test_support::pumpUntil([&] { return argsOf("session_send_mouse").size() >= 2; }));
  EXPECT_NE(argsOf("session_send_mouse")[0][1].get<std::string>().find("wheel"), std::string::npos) << "home taps the wheel";

  QTest::mouseClick(entry->bar()->button(3), Qt::LeftButton);
  ASSERT_TRUE(test_support::pumpUntil([&] { return !entry->isVisible(); }));
  EXPECT_FALSE(remote->ffi()->dialogManager().mobileActionsOverlayVisible.get());
  EXPECT_EQ(storedTexts("showMobileActions"), std::vector<std::string>{"N"});
  remote->ffi()->dialogManager().setMobileActionsOverlayVisible(true);  // the stored choice outlives the test
  EXPECT_TRUE(entry->isVisible());
  owner.reset();
  test_support::pumpFor(50ms);
}

}  // namespace
