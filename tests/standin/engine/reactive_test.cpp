#include <gtest/gtest.h>

#include <QLabel>

#include "engine/reactive.h"
#include "qt_test_support.h"

using namespace engine;

namespace {

TEST(Observable, NotifiesOnlyOnChange) {
  Observable<int> value(1);
  int notified = 0;
  auto subscription = value.listen([&] { ++notified; });
  value.set(1);
  value.set(2);
  EXPECT_EQ(notified, 1);
  subscription.cancel();
  value.set(3);
  EXPECT_EQ(notified, 1);
}

TEST(Observable, ListAndMapNotifyOnEveryChange) {
  ObservableList<int> list;
  ObservableMap<std::string, bool> map;
  int notified = 0;
  auto a = list.listen([&] { ++notified; });
  auto b = map.listen([&] { ++notified; });
  list.add(1);
  list.removeAt(0);
  map.set("p", true);
  map.set("p", true);  // unchanged
  map.remove("p");
  map.remove("p");  // absent
  EXPECT_EQ(notified, 4);
}

TEST(Observable, SubscriptionOutlivingItsNotifierIsHarmless) {
  Subscription subscription;
  {
    Observable<int> value;
    subscription = value.listen([] {});
  }
  subscription.cancel();
}

TEST(ReactiveView, RebuildsWhenSomethingItReadChanges) {
  test_support::ensureQtApp();
  Observable<std::string> shown("a");
  Observable<int> unread(0);
  QLabel* label = nullptr;
  ReactiveView view([&] {
    label = new QLabel(QString::fromStdString(shown.get()));
    return label;
  });
  EXPECT_EQ(view.buildCount(), 1);
  unread.set(5);
  shown.set("b");
  shown.set("c");  // coalesced with the change before
  ASSERT_TRUE(test_support::pumpUntil([&] { return view.buildCount() == 2; }));
  EXPECT_EQ(label->text(), "c");
  unread.set(6);
  test_support::pumpFor(std::chrono::milliseconds(30));
  EXPECT_EQ(view.buildCount(), 2);
}

}  // namespace
