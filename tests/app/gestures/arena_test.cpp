// The arena and the router: who wins, when a held arena is swept, and what a route receives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/widgets/gestures/arena.h"
#include "common/widgets/gestures/pointer_router.h"

namespace {

using gestures::GestureArenaManager;
using gestures::GestureDisposition;

// Writes verdicts into a log shared by all members, so a test sees the order between them as well
// as the outcome. It keeps a reference, so the log has to outlive it.
struct Member : gestures::GestureArenaMember {
  explicit Member(std::string name, std::vector<std::string>& log) : name(std::move(name)), log(log) {}
  void acceptGesture(int pointer) override { log.push_back(name + " won " + std::to_string(pointer)); }
  void rejectGesture(int pointer) override { log.push_back(name + " lost " + std::to_string(pointer)); }
  std::string name;
  std::vector<std::string>& log;
};

// The log comes first because the members refer to it, and the arena comes last so that it is
// destroyed before the members it points to.
class ArenaTest : public testing::Test {
 protected:
  std::vector<std::string> log;
  Member a{"a", log}, b{"b", log}, c{"c", log};
  GestureArenaManager arena;
};

// Being alone is not enough while the arena is open, since others may still join; the win comes
// with close.
TEST_F(ArenaTest, ASoleMemberWinsWhenTheArenaCloses) {
  arena.add(1, &a);
  EXPECT_TRUE(log.empty());
  arena.close(1);
  EXPECT_EQ(log, (std::vector<std::string>{"a won 1"}));
}

// Closing with three undecided members decides nothing. Each rejection shrinks the arena, and
// after the second one c wins without having answered at all.
TEST_F(ArenaTest, TheLastMemberLeftWinsOnceTheOthersReject) {
  auto ea = arena.add(1, &a);
  auto eb = arena.add(1, &b);
  arena.add(1, &c);
  arena.close(1);
  ea.resolve(GestureDisposition::rejected);
  eb.resolve(GestureDisposition::rejected);
  EXPECT_EQ(log, (std::vector<std::string>{"a lost 1", "b lost 1", "c won 1"}));
  ea.resolve(GestureDisposition::accepted);
  EXPECT_EQ(log.size(), 3u) << "a decided arena ignores late answers";
}

// An early acceptance is remembered and not announced until close. The loser hears first here,
// while a sweep tells the winner first.
TEST_F(ArenaTest, AnAcceptanceWhileOpenWinsAtTheClose) {
  arena.add(1, &a);
  auto eb = arena.add(1, &b);
  eb.resolve(GestureDisposition::accepted);
  EXPECT_TRUE(log.empty());
  arena.close(1);
  EXPECT_EQ(log, (std::vector<std::string>{"a lost 1", "b won 1"}));
}

// The sweep asked for during the hold is kept and carried out by release. The win goes to a, which
// was added first, although b was the holder.
TEST_F(ArenaTest, ASweepGivesTheFirstMemberTheWinUnlessHeld) {
  arena.add(1, &a);
  arena.add(1, &b);
  arena.close(1);
  arena.hold(1, &b);
  arena.sweep(1);
  EXPECT_TRUE(log.empty()) << "held: the sweep waits";
  arena.release(1, &b);
  EXPECT_EQ(log, (std::vector<std::string>{"a won 1", "b lost 1"}));
}

// The sweep waits for both holds. c gives its hold up by release and b by leaving, and that
// rejection sets the waiting sweep off. Two members are left then, so a wins as the first one, not
// as the last.
TEST_F(ArenaTest, AHoldEndsWithTheMemberThatLeaves) {
  arena.add(1, &a);
  auto eb = arena.add(1, &b);
  arena.add(1, &c);
  arena.close(1);
  arena.hold(1, &b);
  arena.hold(1, &c);
  arena.sweep(1);
  arena.release(1, &c);
  EXPECT_TRUE(log.empty()) << "b still holds";
  eb.resolve(GestureDisposition::rejected);
  EXPECT_EQ(log, (std::vector<std::string>{"b lost 1", "a won 1", "c lost 1"}));
}

// The first route shifts x by -10, so 50 arrives as 40; the second has no transform. secondId is
// captured by reference because its value is known only after the second addRoute. Pointer 8 has
// no route, so its event adds nothing to first.
TEST(PointerRouterTest, RoutesGetTheirOwnTransformAndRemovalStopsDelivery) {
  gestures::PointerRouter router;
  std::vector<QPointF> first, second;
  std::uint64_t secondId = 0;
  router.addRoute(7, [&](const gestures::PointerEvent& e) {
    first.push_back(e.localPosition());
    router.removeRoute(7, secondId);  // removed during delivery: gets nothing more
  }, QTransform::fromTranslate(-10, 0));
  secondId = router.addRoute(7, [&](const gestures::PointerEvent& e) { second.push_back(e.localPosition()); });
  gestures::PointerEvent event;
  event.pointer = 7;
  event.position = {50, 60};
  router.route(event);
  event.pointer = 8;
  router.route(event);
  EXPECT_EQ(first, (std::vector<QPointF>{{40, 60}}));
  EXPECT_TRUE(second.empty());
}

}  // namespace
