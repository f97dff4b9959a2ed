// A started main window and the core's plug-ins: the list and the controls it asks for at start, and the entries
// native plug-ins register through the "native_ui" event, on the Home tab.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "plugin/desc_ui.h"
#include "plugin/plugin_manager.h"
#include "windows_fixture.h"

namespace windows_test {
namespace {

using nlohmann::json;

// Finds the plug-in entries on the Home tab by object name. Both lookups give null until the
// widget exists, so tests wait for them before using the result.
class PluginMainWindowTest : public MainWindowTest {
 protected:
  QWidget* entries() { return windows->mainWindow().findChild<QWidget*>("pluginEntries"); }
  QWidget* entry(const std::string& title) {
    return windows->mainWindow().findChild<QWidget*>(QString::fromStdString("pluginEntry:" + title));
  }
};

TEST_F(PluginMainWindowTest, StartUpAsksForTheListAndTheSettingsControls) {
  // Nothing is pushed here: the list arrives because the started window asked the core for it.
  ASSERT_TRUE(Windows::waitFor([&] { return plugin::PluginManager::instance(windows->main()).plugins().size() == 3; }));
  EXPECT_EQ(plugin::PluginManager::instance(windows->main()).plugins()[0]->meta.name, "Screen Notes");
  // The model of a plug-in appears when its controls have been read, which can be later than the
  // list, so it gets its own wait.
  ASSERT_TRUE(Windows::waitFor([&] { return plugin::model::getPluginModel(windows->main(), "screen-notes") != nullptr; }));
  EXPECT_EQ(plugin::model::getPluginModel(windows->main(), "screen-notes")->uiList().size(), 2u);
}

TEST_F(PluginMainWindowTest, RegisteredEntriesShowOnHomeInOrderAndTappingDoesNothing) {
  ASSERT_TRUE(Windows::waitFor([&] { return entries() != nullptr && windows->mainWindow().isVisible(); }));
  // The container exists from the start but stays hidden until a first entry is registered.
  EXPECT_FALSE(entries()->isVisible());
  auto registerEntry = [](const char* title) {
    // The callback value is 0, so there is no function behind the entry that a tap could run.
    control::pushGlobalEvent("main", json{{"name", "native_ui"}, {"action", "register_ui_entry"}, {"on_tap_cb", 0}, {"title", title}}.dump());
  };
  registerEntry("T");
  ASSERT_TRUE(Windows::waitFor([&] { return entry("T") && entry("T")->isVisible(); }));
  EXPECT_TRUE(entries()->isVisible());
  EXPECT_EQ(entry("T")->height(), 25);
  EXPECT_EQ(entry("T")->findChild<QLabel*>()->text(), "T");
  registerEntry("U");
  ASSERT_TRUE(Windows::waitFor([&] { return entry("U") != nullptr; }));
  EXPECT_LT(entry("T")->y(), entry("U")->y());
  // Taken just before the click, so that the calls made during start-up can be left out below.
  const size_t calls = control::calls().size();
  QTest::mouseClick(entry("T"), Qt::LeftButton);
  test_support::pumpFor(std::chrono::milliseconds(50));
  EXPECT_TRUE(entry("T")->isVisible());
  std::vector<std::string> after;
  for (const auto& call : control::calls()) after.push_back(call.operation);
  // Drops the calls from before the click. The min keeps the erase inside the vector should the
  // record be shorter than the count taken earlier.
  after.erase(after.begin(), after.begin() + static_cast<std::ptrdiff_t>(std::min(calls, after.size())));
  // rfind with position 0 tests for a prefix, so other calls of the running window are allowed and
  // just the plug-in ones fail.
  for (const std::string& op : after) EXPECT_EQ(op.rfind("plugin_", 0), std::string::npos) << op;
}

TEST_F(PluginMainWindowTest, APluginsMessageBoxShowsInTheMainWindow) {
  ASSERT_TRUE(Windows::waitFor([&] { return windows->mainWindow().isVisible(); }));
  const json box = {{"type", "custom-nocancel-info"}, {"title", "Prompt"}, {"text", "Notes are ready"}, {"link", ""}, {"hasRetry", "false"}};
  // The content is JSON text within the event, so the inner object is dumped before the outer one.
  control::pushGlobalEvent("main", json{{"name", "plugin_event"}, {"content", json{{"t", "MsgBox"}, {"c", box}}.dump()}}.dump());
  // Searches all labels for part of the text and asks for visibility, so a label that exists but
  // is hidden does not count.
  auto shown = [&] {
    for (QLabel* label : windows->mainWindow().findChildren<QLabel*>()) {
      if (label->isVisible() && label->text().contains("Notes are ready")) return true;
    }
    return false;
  };
  EXPECT_TRUE(Windows::waitFor(shown)) << "no message box with the plug-in's text";
}

}  // namespace
}  // namespace windows_test
