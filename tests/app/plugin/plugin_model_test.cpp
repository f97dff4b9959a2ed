// The plug-in list, the plug-in controls' tables, the message a click sends and the native UI requests, as
// models without a screen.
#include <gtest/gtest.h>

#include <QStringList>
#include <atomic>
#include <cstring>

#include "engine/engine.h"
#include "plugin/desc_ui.h"
#include "plugin/native_ui_handler.h"
#include "plugin/plugin_manager.h"
#include "plugin/plugin_ui_manager.h"

namespace {

using nlohmann::json;
using plugin::PluginManager;

// Mind the argument order: the installed version comes before the listed one. An empty installed
// version means not installed, so entry("e", "0.9", "1.0") is a plug-in with an update waiting.
json entry(const std::string& id, const std::string& installed, const std::string& version = "1.0") {
  return {{"source", {{"name", "src"}}},
          {"meta", {{"id", id}, {"name", "Name " + id}, {"version", version}, {"author", "A"}}},
          {"installed_version", installed}};
}

// The list is carried as JSON text, not as a nested array, so a test can also send text that does
// not parse.
json listEvent(const json& list) { return {{"name", "plugin_manager"}, {"plugin_list", list.dump()}}; }

// Puts order and install state into one list of texts: "a+" is installed and "a-" is not.
std::vector<std::string> ids(const PluginManager& manager) {
  std::vector<std::string> out;
  for (const auto& p : manager.plugins()) out.push_back(p->meta.id + (p->installed() ? "+" : "-"));
  return out;
}

// Two kinds of incomplete entry are told apart. One without source or meta is skipped and reading
// goes on; one with a missing installed_version or an optional field of the wrong type ends the
// reading, and the entries before it are kept. So a, b, bad, d gives a and b, and d is lost.
TEST(PluginManagerTest, ListReadingStopsAtTheFirstBadEntryAndSkipsEntriesWithoutSourceOrMeta) {
  json noInstalled = entry("c", "");
  noInstalled.erase("installed_version");
  json badOptional = entry("c", "");
  badOptional["meta"]["description"] = 3;
  json noSource = entry("x", "");
  noSource.erase("source");
  json noMeta = entry("y", "");
  noMeta.erase("meta");
  struct Case {
    const char* name;
    std::string list;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"third lacks installed_version", json::array({entry("a", ""), entry("b", ""), noInstalled, entry("d", "")}).dump(), {"a-", "b-"}},
      {"optional present but not a text", json::array({entry("a", ""), badOptional, entry("d", "")}).dump(), {"a-"}},
      {"without source or meta skipped", json::array({noSource, entry("a", ""), noMeta, entry("b", "")}).dump(), {"a-", "b-"}},
      {"not JSON", "[{", {}},
      {"not a list", R"({"a":1})", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PluginManager manager;
    // A list is loaded first, so that the cases expecting nothing show that unreadable text also
    // empties the old list instead of leaving it.
    manager.handleEvent(listEvent(json::array({entry("old", "1.0")})));
    manager.handleEvent({{"plugin_list", c.list}});
    EXPECT_EQ(ids(manager), c.expected);
  }
}

// Installed plug-ins come first, and within each group the order from before the event is kept.
// The steps build on each other, so they cannot be reordered or run alone.
TEST(PluginManagerTest, InstallOutcomesMoveInstalledPluginsFirstKeepingListOrder) {
  PluginManager manager;
  manager.handleEvent(listEvent(json::array({entry("a", ""), entry("b", ""), entry("c", "1.0"), entry("d", ""), entry("e", "0.9", "1.0")})));
  // The list came as a, b, c, d, e. Splitting off the installed c and e without changing their
  // order gives c, e, a, b, d.
  EXPECT_EQ(ids(manager), (std::vector<std::string>{"c+", "e+", "a-", "b-", "d-"}));
  int notified = 0;
  // Listening starts after the first list, so the count covers the steps alone. The returned
  // object is held in a variable for as long as the count is needed.
  auto listening = manager.listen([&] { ++notified; });
  struct Step {
    json event;
    std::vector<std::string> expected;
  };
  // Both "finished" and an empty text mean success; another text is an error and leaves the state
  // as it was. The order is derived from the current one and not from the first list: when e is
  // uninstalled it lands before b, because it stood before b in c, e, d, a, b.
  const std::vector<Step> steps = {
      {{{"plugin_install", "finished"}, {"id", "d"}}, {"c+", "e+", "d+", "a-", "b-"}},
      {{{"plugin_install", ""}, {"id", "a"}}, {"c+", "e+", "d+", "a+", "b-"}},
      {{{"plugin_install", "download failed"}, {"id", "b"}}, {"c+", "e+", "d+", "a+", "b-"}},
      {{{"plugin_uninstall", "in use"}, {"id", "c"}}, {"c+", "e+", "d+", "a+", "b-"}},
      {{{"plugin_uninstall", ""}, {"id", "e"}}, {"c+", "d+", "a+", "e-", "b-"}},
      {{{"plugin_install", "finished"}, {"id", "unknown"}}, {"c+", "d+", "a+", "e-", "b-"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.event.dump());
    manager.handleEvent(step.event);
    EXPECT_EQ(ids(manager), step.expected);
  }
  // Six events give five notifications, so a failed outcome is also announced.
  EXPECT_EQ(notified, 5);  // the unknown id changes nothing
  // Installing records the listed version as the installed one; the event itself carries no
  // version.
  EXPECT_EQ(manager.getPlugin("d")->installedVersion, "1.0");
  // Before its uninstall e had 0.9 installed with 1.0 listed. Without an installed version there
  // is nothing to update.
  EXPECT_FALSE(manager.getPlugin("e")->needUpdate());
  EXPECT_EQ(manager.getPlugin("zz"), nullptr);
}

TEST(PluginManagerTest, InstallWithoutIdIsNotAnOutcome) {
  PluginManager manager;
  manager.handleEvent(listEvent(json::array({entry("a", "")})));
  // With no id there is no plug-in to apply the outcome to, so the event passes without effect.
  manager.handleEvent({{"plugin_install", "finished"}});
  manager.handleEvent({{"plugin_install", "finished"}, {"plugin_uninstall", ""}, {"id", "a"}});
  // The second event is an install (the first test that matches wins).
  EXPECT_EQ(ids(manager), (std::vector<std::string>{"a+"}));
}

// The content goes through two checks before the callback runs: it must parse as JSON, and its
// kind must be MsgBox. The callback then gets the inner object under "c", not the whole content.
TEST(PluginManagerTest, PluginEventsShowOnlyMsgBoxContent) {
  const json box = {{"type", "info"}, {"title", "T"}, {"text", "hello"}, {"link", ""}, {"hasRetry", false}};
  struct Case {
    const char* name;
    json event;
    std::optional<json> shown;
  };
  const std::vector<Case> cases = {
      {"message box", {{"content", json{{"t", "MsgBox"}, {"c", box}}.dump()}}, box},
      {"other kind", {{"content", json{{"t", "Other"}, {"c", box}}.dump()}}, std::nullopt},
      {"not JSON", {{"content", "{oops"}}, std::nullopt},
      {"no content", json::object(), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh for each case, so it stays empty unless the callback ran for this very event.
    std::optional<json> shown;
    plugin::event::handlePluginEvent(c.event, [&](const json& content) { shown = content; });
    EXPECT_EQ(shown, c.shown);
  }
}

json reload(const std::string& id, const std::string& location, const json& ui) {
  return {{"name", "plugin_reload"}, {"id", id}, {"location", location}, {"ui", ui.dump()}};
}

// The "t" field names the kind of control and "c" holds its description, the form in which the
// core sends controls.
json button(const std::string& key, const std::string& text) { return {{"t", "Button"}, {"c", {{"key", key}, {"text", text}}}}; }

std::vector<std::string> keysAndTexts(const plugin::PluginModel& model) {
  std::vector<std::string> out;
  for (const auto& ui : model.uiList()) out.push_back(ui.key + "=" + ui.text);
  return out;
}

// A reload merges into the controls already known for the plug-in at that location. The steps run
// on one window, so each expected list is the state after all the steps up to it.
TEST(PluginDescriptionsTest, ReloadsReplaceByKeyInPlaceAppendNewKeysAndIgnoreBadLists) {
  engine::Engine window{QStringList{}};
  const std::string at = plugin::kSettingsLocation;
  const json checkbox = {{"t", "Checkbox"}, {"c", {{"key", "c"}, {"text", "Check"}}}};
  struct Step {
    const char* name;
    json event;
    std::vector<std::string> expected;  // empty: the plug-in has no model there
  };
  json badTooltip = button("a", "x");
  // The tooltip is optional, but a number in its place makes the entry unreadable.
  badTooltip["c"]["tooltip"] = 5;
  // In the replace step b is sent before a, yet the result is a=A2, c=Check, b=B: a known key
  // keeps its place and new keys go to the end. In the step with the bad tooltip the good button z
  // comes first and is still not added, so a list is applied whole or not at all.
  const std::vector<Step> steps = {
      {"only other kinds", reload("p", at, json::array({{{"t", "Slider"}, {"c", json::object()}}})), {}},
      {"empty list", reload("p", at, json::array()), {}},
      {"first", reload("p", at, json::array({button("a", "A"), checkbox})), {"a=A", "c=Check"}},
      {"replace a, append b", reload("p", at, json::array({button("b", "B"), button("a", "A2")})), {"a=A2", "c=Check", "b=B"}},
      {"a bad optional entry fails the list", reload("p", at, json::array({button("z", "Z"), badTooltip})), {"a=A2", "c=Check", "b=B"}},
      {"ui not JSON", {{"id", "p"}, {"location", at}, {"ui", "[{"}}, {"a=A2", "c=Check", "b=B"}},
      {"without location", {{"id", "p"}, {"ui", json::array({button("y", "Y")}).dump()}}, {"a=A2", "c=Check", "b=B"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    plugin::desc_ui::handleReloading(window, step.event);
    auto model = plugin::model::getPluginModel(window, "p");
    // An empty list, or one with unknown kinds alone, creates no model, so null is expected rather
    // than a model without controls.
    if (step.expected.empty()) {
      EXPECT_EQ(model, nullptr);
    } else {
      ASSERT_NE(model, nullptr);
      EXPECT_EQ(keysAndTexts(*model), step.expected);
    }
  }
  // Gives p a second location and adds a second plug-in to the first one, to see how far clearing
  // p reaches.
  plugin::desc_ui::handleReloading(window, reload("p", plugin::kToolbarDisplayLocation, json::array({button("t", "T")})));
  plugin::desc_ui::handleReloading(window, reload("q", at, json::array({button("q", "Q")})));
  plugin::model::clearPlugin(window, "p");
  EXPECT_EQ(plugin::model::getPluginModel(window, "p"), nullptr);
  // The location model itself outlives the clearing and is merely empty, while the model of q is
  // untouched.
  EXPECT_TRUE(plugin::model::getLocationModel(window, plugin::kToolbarDisplayLocation)->isEmpty());
  EXPECT_NE(plugin::model::getPluginModel(window, "q"), nullptr);
}

// An option value is kept under location, plug-in, peer and key, and an event reaches just a model
// that already exists. Asking for the model is what makes a control count as shown.
TEST(PluginDescriptionsTest, OptionEventsReachOnlyControlsShownAndNeedEveryText) {
  engine::Engine window{QStringList{}};
  const std::string at = plugin::kSettingsLocation;
  auto event = [&](const std::string& key, const json& value) {
    return json{{"name", "plugin_option"}, {"location", at}, {"id", "p"}, {"key", key}, {"value", value}};
  };
  // Sent before there is a model for this key. The value is dropped, not stored, so the model
  // fetched afterwards starts without one.
  plugin::desc_ui::handleOption(window, event("never-shown", "1"));
  auto shown = plugin::model::getOptionModel(window, at, "p", "", "k");
  auto unshownLater = plugin::model::getOptionModel(window, at, "p", "", "never-shown");
  EXPECT_EQ(unshownLater->value(), std::nullopt);
  // The value is the number 1 here and the text "1" below; just the text is accepted.
  plugin::desc_ui::handleOption(window, event("k", 1));
  EXPECT_EQ(shown->value(), std::nullopt);
  plugin::desc_ui::handleOption(window, event("k", "1"));
  EXPECT_EQ(shown->value(), "1");
  json ofPeer = event("k", "0");
  // With a peer the event belongs to a different model, so the one with the empty peer keeps "1".
  // The model for peer 123 did not exist when the event came and is therefore still without a
  // value below.
  ofPeer["peer"] = "123";
  plugin::desc_ui::handleOption(window, ofPeer);
  EXPECT_EQ(shown->value(), "1");
  EXPECT_EQ(plugin::model::getOptionModel(window, at, "p", "123", "k")->value(), std::nullopt);
}

// Field order and bytes are compared exactly, so a change in the order of the keys fails the test
// even though the JSON would mean the same.
TEST(PluginMessageTest, WrittenInKeyOrderAsTheUtf8OfItsText) {
  const plugin::MsgFromUi ascii{"p", "Demo", plugin::kSettingsLocation, "k", "", ""};
  EXPECT_EQ(ascii.toString(),
            R"({"id":"p","name":"Demo","location":"host|main|settings|plugin","key":"k","value":"","action":""})");
  const std::string ids = ascii.toString();
  EXPECT_EQ(ascii.toBytes(), std::vector<uint8_t>(ids.begin(), ids.end()));
  // "Grüße 日本" in UTF-8; one byte per UTF-16 unit would give 0xFC for ü and 0xE5 for 日.
  const std::string name = "Gr\xC3\xBC\xC3\x9F" "e \xE6\x97\xA5\xE6\x9C\xAC";
  const plugin::MsgFromUi wide{"p", name, "l", "k", "1", ""};
  const std::vector<uint8_t> bytes = wide.toBytes();
  const std::string expected = std::string(R"({"id":"p","name":")") + name + R"(","location":"l","key":"k","value":"1","action":""})";
  EXPECT_EQ(bytes, std::vector<uint8_t>(expected.begin(), expected.end()));
  // Parsing the bytes gives the name back unchanged, which shows that they are valid UTF-8.
  EXPECT_EQ(json::parse(bytes)["name"], name);
  EXPECT_TRUE(plugin::configItemIsTrue("1"));
  for (const char* off : {"0", "true", "Y", ""}) EXPECT_FALSE(plugin::configItemIsTrue(off)) << off;
}

// Counts the runs of the callback whose address the events below carry; it has to stay at zero.
std::atomic<int> nativeCalls{0};
bool recordingCallback(int32_t, void*, uint64_t, void*) {
  ++nativeCalls;
  return true;
}

// An event is handled when name, action and field types fit. The address in it is a real function
// of this program, so a call through it would be counted rather than crash.
TEST(NativeUiTest, EventsAnswerByNameAndActionAndNeverCallAnAddress) {
  engine::Engine window{QStringList{}};
  auto& handler = plugin::NativeUiHandler::instance(window);
  const auto address = static_cast<int64_t>(reinterpret_cast<intptr_t>(&recordingCallback));
  struct Case {
    const char* name;
    json event;
    bool handled;
    std::vector<std::string> titles;  // the entries after the event
  };
  // The cases share one window, so entries add up: once T is registered it stays in the later
  // lists. An event with a field of the wrong type is refused and adds nothing, while a missing
  // title is accepted as an empty one.
  const std::vector<Case> cases = {
      {"other name", {{"name", "theme"}, {"action", "register_ui_entry"}, {"on_tap_cb", 1}, {"title", "X"}}, false, {}},
      {"other action", {{"name", "native_ui"}, {"action", "open"}, {"cb", address}}, false, {}},
      {"select peers", {{"name", "native_ui"}, {"action", "select_peers"}, {"cb", address}, {"user_data", 7}}, true, {}},
      {"select peers, no user data", {{"name", "native_ui"}, {"action", "select_peers"}, {"cb", address}}, true, {}},
      {"select peers, cb not an integer", {{"name", "native_ui"}, {"action", "select_peers"}, {"cb", "x"}}, false, {}},
      {"entry", {{"name", "native_ui"}, {"action", "register_ui_entry"}, {"on_tap_cb", address}, {"title", "T"}}, true, {"T"}},
      {"entry without title", {{"name", "native_ui"}, {"action", "register_ui_entry"}, {"on_tap_cb", address}}, true, {"T", ""}},
      {"same title replaces", {{"name", "native_ui"}, {"action", "register_ui_entry"}, {"on_tap_cb", 2}, {"title", "T"}}, true, {"T", ""}},
      {"title not a text", {{"name", "native_ui"}, {"action", "register_ui_entry"}, {"on_tap_cb", 2}, {"title", 3}}, false, {"T", ""}},
      {"user data not an integer", {{"name", "native_ui"}, {"action", "register_ui_entry"}, {"on_tap_cb", 2}, {"user_data", "u"}, {"title", "U"}}, false, {"T", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(handler.onEvent(c.event), c.handled);
    std::vector<std::string> titles;
    for (const auto& e : plugin::PluginUiManager::instance(window).entries()) titles.push_back(e.title);
    EXPECT_EQ(titles, c.titles);
  }
  // T was registered twice: the second event replaced the entry at its place and raised the
  // revision to 1 instead of adding another T.
  EXPECT_EQ(plugin::PluginUiManager::instance(window).entries()[0].revision, 1);
  EXPECT_EQ(nativeCalls.load(), 0);
}

TEST(NativeUiTest, PeerSelectionAnswerIsNulTerminatedUtf8Json) {
  struct Case {
    std::vector<std::string> peers;
    std::string text;
  };
  const std::vector<Case> cases = {
      {{}, R"({"peers":[]})"},
      {{"123456789", "987"}, R"({"peers":["123456789","987"]})"},
      {{"caf\xC3\xA9"}, "{\"peers\":[\"caf\xC3\xA9\"]}"},
  };
  for (const Case& c : cases) {
    const std::vector<char> bytes = plugin::selectPeersAnswer(c.peers);
    // Asserted first, because back() and size() - 1 need at least one byte.
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.back(), '\0');
    EXPECT_EQ(std::string(bytes.data(), bytes.size() - 1), c.text);
    // strlen stops at the first zero, so an equal length shows that the final byte is the only
    // one.
    EXPECT_EQ(std::strlen(bytes.data()), c.text.size());
  }
}

}  // namespace
