/*
 * Pins down when the observable value, list and map tell their listeners about a change, and what
 * they tell. Plain listeners are only counted, while row listeners are called before and after
 * each change with the kind and the rows concerned, so a view can follow along.
 */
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
  // After the cancel even a real change, 2 to 3, leaves the count at 1.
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
  // Four notices: the add, the removeAt, the first set and the first remove.
  EXPECT_EQ(notified, 4);
}

TEST(Observable, SubscriptionOutlivingItsNotifierIsHarmless) {
  Subscription subscription;
  {
    Observable<int> value;
    subscription = value.listen([] {});
  }
  // The value is destroyed by now, so cancel must not reach into it.
  subscription.cancel();
}

TEST(Observable, AListKeepsAnEqualReplacementWithoutANotice) {
  // Equal by its key alone, as a display is equal whatever its original size.
  struct Keyed {
    int key;
    int detail;
    bool operator==(const Keyed& o) const { return key == o.key; }
  };
  ObservableList<Keyed> list;
  list.add({1, 10});
  int notices = 0;
  auto subscription = list.listen([&] { ++notices; });
  // Equal by key, so nobody is told, yet the new detail of 20 has to be stored.
  list.replace(0, {1, 20});
  EXPECT_EQ(list.items().at(0).detail, 20);
  EXPECT_EQ(notices, 0);
  list.replace(0, {2, 20});
  EXPECT_EQ(notices, 1);
}

TEST(Observable, ListAndMapTellRowsBeforeAndAfterEachChange) {
  using Kind = RowChange::Kind;
  // rowsThen is read inside the callback and shows whether the list had changed yet: adding the
  // first item gives 0 before and 1 after.
  struct Heard {
    Kind kind;
    size_t first, count;
    bool done;
    size_t rowsThen;
    bool operator==(const Heard&) const = default;
  };
  ObservableList<int> list;
  std::vector<Heard> heard;
  auto rows = list.listenRows([&](const RowChange& c, bool done) {
    heard.push_back({c.kind, c.first, c.count, done, list.rowCount()});
  });
  list.add(1);
  list.insert(0, 0);
  list.replace(1, 1);  // equal: nothing
  list.replace(1, 5);
  list.removeAt(0);
  list.assign({7, 8, 9});
  EXPECT_EQ(heard, (std::vector<Heard>{{Kind::inserted, 0, 1, false, 0}, {Kind::inserted, 0, 1, true, 1},
                                       {Kind::inserted, 0, 1, false, 1}, {Kind::inserted, 0, 1, true, 2},
                                       {Kind::changed, 1, 1, false, 2},  {Kind::changed, 1, 1, true, 2},
                                       {Kind::removed, 0, 1, false, 2},  {Kind::removed, 0, 1, true, 1},
                                       {Kind::reset, 0, 0, false, 1},    {Kind::reset, 0, 0, true, 3}}));
  EXPECT_EQ(list.items(), (std::vector<int>{7, 8, 9}));
  // The list holds three items, so the last row is 2 and the end position 3.
  EXPECT_THROW(list.insert(4, 0), std::out_of_range);
  EXPECT_THROW(list.removeAt(3), std::out_of_range);
  EXPECT_THROW(list.replace(3, 0), std::out_of_range);

  ObservableMap<std::string, int> map;
  std::vector<std::pair<Kind, size_t>> mapRows;
  auto mapSub = map.listenRows([&](const RowChange& c, bool done) {
    if (done) mapRows.emplace_back(c.kind, c.first);
  });
  map.set("m", 1);
  map.set("c", 2);
  map.set("x", 3);
  map.set("m", 4);
  map.remove("c");
  // Rows follow key order, not insertion: c goes in ahead of m at row 0, x lands at row 2, and m
  // is then changed at row 1.
  EXPECT_EQ(mapRows, (std::vector<std::pair<Kind, size_t>>{
                         {Kind::inserted, 0}, {Kind::inserted, 0}, {Kind::inserted, 2}, {Kind::changed, 1}, {Kind::removed, 0}}));
  EXPECT_EQ(map.entries(), (std::vector<std::pair<std::string, int>>{{"m", 4}, {"x", 3}}));
  EXPECT_EQ(map.rowOf("x"), 1u);
  EXPECT_EQ(map.rowOf("c"), std::nullopt);
  EXPECT_EQ(map.get("m"), 4);
}

}  // namespace
