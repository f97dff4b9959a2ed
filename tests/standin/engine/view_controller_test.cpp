/*
 * Checks that a ViewController starts its entry function once and later, keeps plugin registrars
 * by name, and gives its engine values of its own. The entry is a plain function and cannot
 * capture the fixture, so it reports through a file-level pointer to the record, which SetUp must
 * set before a controller runs it.
 */
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/view_controller.h"
#include "qt_test_support.h"

using namespace engine;

namespace {

struct Seen {
  QStringList arguments;
  std::vector<std::string> pluginsAtStart;
  int runs = 0;
};
// Points into the fixture of the running test, so it is valid only while that test runs.
Seen* seen = nullptr;

void recordingEntry(Engine* engine) {
  seen->arguments = engine->arguments();
  ++seen->runs;
}

struct Counter {
  int value = 0;
};

class ViewControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::ensureQtApp();
    record = Seen{};
    seen = &record;
  }
  Seen record;
};

TEST_F(ViewControllerTest, RunsAppOnceWithItsArgumentsAfterRegistration) {
  ViewController controller(QStringList{"multi_window", "3", "{}"}, recordingEntry);
  controller.registrarForPlugin("A");
  EXPECT_EQ(record.runs, 0) << "App starts only on a later loop turn";
  ASSERT_TRUE(test_support::pumpUntil([&] { return record.runs > 0; }));
  // Keeps the loop turning after the first run, so that a second start would show in the count.
  test_support::pumpFor(std::chrono::milliseconds(20));
  EXPECT_EQ(record.runs, 1);
  EXPECT_EQ(record.arguments, (QStringList{"multi_window", "3", "{}"}));
}

TEST_F(ViewControllerTest, RegistrarsAreKeptByNameInOrder) {
  ViewController controller(QStringList{}, nullptr);
  PluginRegistrar& a = controller.registrarForPlugin("A");
  controller.registrarForPlugin("B");
  // Asking for a known name gives back the same registrar and adds no second "A" to the list of
  // names.
  EXPECT_EQ(&controller.registrarForPlugin("A"), &a);
  EXPECT_EQ(controller.registeredPluginNames(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(a.view(), controller.view());
}

TEST_F(ViewControllerTest, EachEngineHasItsOwnWindowWideValues) {
  ViewController first(QStringList{}, nullptr);
  ViewController second(QStringList{}, nullptr);
  first.engine().global<Counter>().value = 7;
  EXPECT_EQ(second.engine().global<Counter>().value, 0);
  EXPECT_EQ(&first.engine().global<Counter>(), &first.engine().global<Counter>());
  auto shared = std::make_shared<Counter>();
  first.engine().registry().put(shared, "tag", true);
  EXPECT_EQ(first.engine().registry().find<Counter>("tag"), shared);
  EXPECT_EQ(second.engine().registry().find<Counter>("tag"), nullptr);
  // The entry was put with true as its last argument: a plain remove is refused and leaves it in
  // place, and a remove that also passes true takes it out.
  EXPECT_FALSE(first.engine().registry().remove<Counter>("tag"));
  EXPECT_TRUE(first.engine().registry().remove<Counter>("tag", true));
}

TEST_F(ViewControllerTest, WidgetsFindTheirEngine) {
  ViewController controller(QStringList{}, nullptr);
  auto root = new QWidget;
  auto child = new QWidget(root);
  controller.engine().setRootWidget(root);
  EXPECT_EQ(Engine::of(child), &controller.engine());
  // Belongs to no root widget, so the search finds no engine and gives null.
  QWidget stray;
  EXPECT_EQ(Engine::of(&stray), nullptr);
}

}  // namespace
