/*
 * Calls the launcher's host channel by method name, as App does, and checks both the reply and the
 * effect on the window, the cursor or the simulated system. Most tests use the fixture's call(),
 * which waits for the reply; the terminate test invokes the channel itself, because the
 * application loop has to be running when the request takes effect. Settings that a test changes
 * in the simulated system are put back by the fixture.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include "appkit/window.h"
#include "host_fixture.h"

using namespace host_test;
using engine::EncodableList;
using engine::EncodableValue;
using engine::makeMap;
using Kind = engine::MethodReply::Kind;

namespace {

using HostChannelTest = HostFixture;

TEST_F(HostChannelTest, SetWindowThemeSetsTheAppearanceOfItsWindow) {
  struct Case {
    const char* name;
    EncodableValue args;
    appkit::Appearance expected;
  };
  // Text other than "light" gives the dark look, even an unknown name such as "sepia". A missing
  // name, a name that is not text and missing arguments all count as light.
  for (const auto& c : std::vector<Case>{{"dark", makeMap({{"themeName", "dark"}}), appkit::Appearance::darkAqua},
                                         {"light", makeMap({{"themeName", "light"}}), appkit::Appearance::aqua},
                                         {"other name", makeMap({{"themeName", "sepia"}}), appkit::Appearance::darkAqua},
                                         {"no name", engine::EncodableMap{}, appkit::Appearance::aqua},
                                         {"name not text", makeMap({{"themeName", 3}}), appkit::Appearance::aqua},
                                         {"no map", EncodableValue(), appkit::Appearance::aqua}}) {
    SCOPED_TRACE(c.name);
    // Starts from the opposite look, so a handler that changed nothing would fail the case.
    hosted->window->setAppearance(c.expected == appkit::Appearance::aqua ? appkit::Appearance::darkAqua
                                                                         : appkit::Appearance::aqua);
    auto reply = call(*hosted, "setWindowTheme", c.args);
    EXPECT_EQ(reply.kind, Kind::success);
    EXPECT_TRUE(reply.value.isNull());
    EXPECT_EQ(hosted->window->appearance(), c.expected);
  }
}

TEST_F(HostChannelTest, CanRecordAudioMapsTheAuthorisation) {
  using appkit::AuthorizationStatus;
  struct Case {
    AuthorizationStatus status;
    int32_t answer;
  };
  // Denied and restricted share the answer -1; 0 is kept for a user who has not been asked yet.
  for (const auto& c : std::vector<Case>{{AuthorizationStatus::notDetermined, 0},
                                         {AuthorizationStatus::authorized, 1},
                                         {AuthorizationStatus::denied, -1},
                                         {AuthorizationStatus::restricted, -1}}) {
    appkit::simulatedMac().audioAuthorization = c.status;
    EXPECT_EQ(call(*hosted, "canRecordAudio").value, EncodableValue(c.answer));
  }
}

TEST_F(HostChannelTest, RequestRecordAudioAnswersLaterWithTheGrant) {
  appkit::simulatedMac().audioAuthorization = appkit::AuthorizationStatus::notDetermined;
  // The answer may come after the handler has returned; call() pumps the loop until it is there.
  // In the simulated system an undecided status ends in a grant, a denied one does not.
  EXPECT_EQ(call(*hosted, "requestRecordAudio").value, EncodableValue(true));
  appkit::simulatedMac().audioAuthorization = appkit::AuthorizationStatus::denied;
  EXPECT_EQ(call(*hosted, "requestRecordAudio").value, EncodableValue(false));
}

TEST_F(HostChannelTest, BumpMouseMovesByIntegerDeltasOnly) {
  struct Case {
    const char* name;
    EncodableValue args;
    QPoint move;
  };
  // Each axis is read on its own: an integer of either width counts, while a missing value or
  // another type counts as 0. So dx 2.5 with dy 4 moves by (0, 4), and the list with only 5 moves
  // by (5, 0).
  std::vector<Case> cases = {
      {"map", makeMap({{"dx", 5}, {"dy", -3}}), {5, -3}},
      {"list", EncodableList{5, -3}, {5, -3}},
      {"short list", EncodableList{5}, {5, 0}},
      {"64-bit integers", makeMap({{"dx", int64_t(2)}, {"dy", int64_t(1)}}), {2, 1}},
      {"empty map", engine::EncodableMap{}, {0, 0}},
      {"empty list", EncodableList{}, {0, 0}},
      {"null", EncodableValue(), {0, 0}},
      {"floating dx", makeMap({{"dx", 2.5}, {"dy", 4}}), {0, 4}},
      {"text dx", makeMap({{"dx", "5"}, {"dy", 1}}), {0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fixed start makes the target exact: the move (5, -3) has to end at (205, 197).
    QCursor::setPos(200, 200);
    appkit::simulatedMac().associationCalls.clear();
    EXPECT_EQ(call(*hosted, "bumpMouse", c.args).value, EncodableValue(true));
    EXPECT_EQ(QCursor::pos(), QPoint(200, 200) + c.move);
    // The association is restored once per bump, even when the move is zero.
    EXPECT_EQ(appkit::simulatedMac().associationCalls, std::vector<bool>{true}) << "re-associated while mode is off";
  }
}

TEST_F(HostChannelTest, BumpMouseWithoutAnEventUsesTheMouseLocationOrFails) {
  // With no event to read the position from, the handler falls back to the mouse location, so
  // (100, 120) still becomes (101, 121).
  appkit::simulatedMac().failEventCreation = true;
  QCursor::setPos(100, 120);
  EXPECT_EQ(call(*hosted, "bumpMouse", makeMap({{"dx", 1}, {"dy", 1}})).value, EncodableValue(true));
  EXPECT_EQ(QCursor::pos(), QPoint(101, 121));
  // Without screens the fallback fails too. The call then answers false before it moves the cursor
  // or touches the association.
  appkit::simulatedMac().noScreens = true;
  appkit::simulatedMac().associationCalls.clear();
  EXPECT_EQ(call(*hosted, "bumpMouse", makeMap({{"dx", 1}, {"dy", 1}})).value, EncodableValue(false));
  EXPECT_EQ(QCursor::pos(), QPoint(101, 121));
  EXPECT_TRUE(appkit::simulatedMac().associationCalls.empty());
}

TEST_F(HostChannelTest, BumpMouseDuringRelativeModeLeavesMouseAndCursorApart) {
  ASSERT_EQ(call(*hosted, "enableNativeRelativeMouseMode").value, EncodableValue(true));
  QCursor::setPos(50, 50);
  EXPECT_EQ(call(*hosted, "bumpMouse", EncodableList{3, 4}).value, EncodableValue(true));
  EXPECT_EQ(QCursor::pos(), QPoint(53, 54));
  // While the mode is on, a bump moves the cursor but must not re-associate it, or the mode would
  // lose its hold on the pointer.
  EXPECT_FALSE(appkit::mouseAndCursorAssociated());
}

TEST_F(HostChannelTest, DisableAnswersTrueEvenWhenOff) {
  EXPECT_EQ(call(*hosted, "disableNativeRelativeMouseMode").value, EncodableValue(true));
  // Switching off a mode that is not on makes no system call at all.
  EXPECT_TRUE(appkit::simulatedMac().associationCalls.empty());
}

TEST_F(HostChannelTest, OtherNamesAreNotImplemented) {
  // Names are matched with their case. onMouseDelta travels from the launcher to App, so the
  // launcher does not answer it.
  for (const char* name : {"SetWindowTheme", "bumpmouse", "TERMINATE", "onMouseDelta", ""}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(call(*hosted, name).kind, Kind::notImplemented);
  }
}

TEST_F(HostChannelTest, TerminateEndsTheLoopAndAnswersNull) {
  std::optional<engine::MethodReply> reply;
  // Sent without call(), which would pump events here; the request has to be pending when exec()
  // starts, so that it ends that loop.
  engine::MethodChannel(hosted->engine().appMessenger(), launcher::kHostChannelName)
      .invokeMethod("terminate", {}, [&](engine::MethodReply r) { reply = r; });
  QTimer timer;
  // Ends the loop with 7 if the request does not, so a failure shows as a wrong exit code and not
  // as a hang.
  QObject::connect(&timer, &QTimer::timeout, [] { QCoreApplication::exit(7); });
  timer.start(1000);
  EXPECT_EQ(QCoreApplication::exec(), 0);
  // The reply may still be on its way when the loop ends, so events are pumped until it arrives.
  ASSERT_TRUE(test_support::pumpUntil([&] { return reply.has_value(); }));
  EXPECT_TRUE(reply->ok());
  EXPECT_TRUE(reply->value.isNull());
}

}  // namespace
