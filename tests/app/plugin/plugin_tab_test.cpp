// The Plugin settings tab on the stand-in core: the cards follow the core's list and outcomes, and a click on
// a plug-in's control reaches the core as the plug-in's message.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>

#include "models/global_ffi.h"
#include "desktop/pages/desktop_tab_page.h"
#include "desktop/pages/plugin_tab.h"
#include "desktop/widgets/remote_toolbar/menu_buttons.h"
#include "desktop/widgets/remote_toolbar/plugin_entries.h"
#include "engine/engine.h"
#include "engine/ui_tasks.h"
#include "models/ffi_model.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "plugin/desc_ui.h"
#include "settings_fixture.h"
#include "support/screenshot.h"

using namespace settings_test;
using desktop::DesktopSettingPage;
using desktop::SettingsTabKey;
using nlohmann::json;

namespace {

// The author and description are made from the id, so a card can be checked against the plug-in it
// should show. An empty installed version means not installed.
json entry(const std::string& id, const std::string& name, const std::string& version, const std::string& installed) {
  return {{"source", {{"name", "Test source"}}},
          {"meta", {{"id", id}, {"name", name}, {"version", version}, {"author", "Author " + id}, {"description", "About " + id}}},
          {"installed_version", installed}};
}

void push(const json& event) { control::pushGlobalEvent("main", event.dump()); }

// The window's global events reach its dispatcher, as they do once the main window has started its service.
void routeGlobalEvents(engine::Engine& window) {
  // Needed because the tests build the settings page alone, without the main window that would
  // otherwise set this up. Without it the pushed events would not reach the models.
  auto& ffi = models::globalFFI(window);
  ffi.ffiModel->updateEventListener(ffi.sessionId, "");
}

// Opens the settings page on the Plugin tab and reads the cards back by object name. What a test
// sees are the widgets, so the page has to exist before one of the helpers is used; open is
// therefore the first step.
class PluginTabTest : public SettingsTest {
 protected:
  // The Plugin tab over the core's list.
  void open(const json& list, size_t cards) {
    // Set before the page is made, since building the tab is what asks the core for its list.
    control::setPluginList(list.dump());
    w = std::make_unique<SettingsWindow>();
    w->window = toolkit_test::makeWindow(common::ThemeMode::light, QSize(900, 700));
    // The listener must be in place before the page is built, or the answer to its request could
    // be missed.
    routeGlobalEvents(w->engine());
    w->host = std::make_unique<QWidget>();
    w->host->resize(880, 660);
    w->page = new DesktopSettingPage(w->engine(), SettingsTabKey::plugin, w->host.get());
    w->page->resize(880, 660);
    w->host->show();
    // The card count is given by the test because bad entries are left out. A failure here returns
    // from open alone, so the calling test goes on.
    ASSERT_TRUE(waitFor([&] { return shownCards().size() == cards; })) << shownCards().size();
  }
  std::vector<QWidget*> shownCards() {
    std::vector<QWidget*> found;
    for (auto card : w->page->findChildren<QWidget*>()) {
      if (card->isVisible() && card->objectName().startsWith("pluginCard:")) found.push_back(card);
    }
    // findChildren follows the object tree, not the layout, so the cards are ordered by their
    // height on the page to match what a user sees.
    std::sort(found.begin(), found.end(), [&](QWidget* a, QWidget* b) {
      return a->mapTo(w->page, QPoint()).y() < b->mapTo(w->page, QPoint()).y();
    });
    return found;
  }
  std::vector<std::string> cardNames() {
    std::vector<std::string> names;
    for (auto card : shownCards()) names.push_back(card->findChild<QLabel*>("pluginName")->text().toStdString());
    return names;
  }
  QWidget* card(const std::string& id) { return findNamed<QWidget>(w->page, QString::fromStdString("pluginCard:" + id)); }
  std::vector<std::string> buttons(const std::string& id) {
    std::vector<std::string> texts;
    for (auto b : card(id)->findChildren<QPushButton*>()) {
      // Picks the buttons of the card itself. Controls that come from the plug-in carry a key in
      // their name, such as "pluginButton:k", and the colon keeps them out.
      if (b->isVisible() && b->objectName().startsWith("plugin") && !b->objectName().contains(':')) {
        texts.push_back(b->text().toStdString());
      }
    }
    return texts;
  }
  void press(const std::string& id, const QString& text) {
    QPushButton* button = toolkit_test::findByText<QPushButton>(card(id), text);
    // The button is looked up by its label, so a card in the wrong state fails here with the
    // missing text instead of on a null click.
    ASSERT_NE(button, nullptr) << text.toStdString();
    toolkit_test::click(button);
  }
  std::unique_ptr<SettingsWindow> w;
};

TEST_F(PluginTabTest, CardsShowTheListReadUpToItsFirstBadEntryWithTheButtonsOfEachState) {
  json third = entry("r", "Third", "1", "");
  third.erase("installed_version");
  // Enabled before the tab opens, as the card of p shows Disable and the options toggle from the
  // start.
  control::setPluginEnabled("p", true);
  // Four entries are sent and two cards expected: the third lacks installed_version, which ends
  // the reading, so the good fourth one is not shown either.
  open(json::array({entry("p", "Demo", "2.0", "2.0"), entry("q", "Older", "1.1", "1.0"), third, entry("s", "Fourth", "1", "")}), 2);
  EXPECT_EQ(cardNames(), (std::vector<std::string>{"Demo", "Older"}));
  EXPECT_EQ(card("p")->width(), 540);
  EXPECT_EQ(card("p")->findChild<QLabel*>("pluginVersion")->text(), "2.0");
  EXPECT_EQ(card("p")->findChild<QLabel*>("pluginAuthor")->text(), "Author p");
  struct Case {
    std::string id;
    std::vector<std::string> buttons;
    bool options;
  };
  // Plug-in p has 2.0 installed and listed, so there is no Update; q has 1.0 installed with 1.1
  // listed and gets one. The options toggle goes with being enabled, not with being installed.
  for (const Case& c : {Case{"p", {"Uninstall", "Disable"}, true}, Case{"q", {"Update", "Uninstall", "Enable"}, false}}) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(buttons(c.id), c.buttons);
    EXPECT_EQ(findNamed<QWidget>(card(c.id), "pluginOptionsToggle") != nullptr, c.options);
  }
  press("q", "Update");
  // An update is sent as an install, with true as the second argument; an uninstall uses the same
  // operation with false.
  EXPECT_EQ(toolkit_test::argsOf("plugin_install").back(), json::array({"q", true}));
  // The listed version is installed now.
  ASSERT_TRUE(waitFor([&] { return buttons("q") == std::vector<std::string>{"Uninstall", "Enable"}; }));
  // Each build of the tab asks for the list again.
  const size_t reloads = toolkit_test::argsOf("plugin_list_reload").size();
  toolkit_test::click(w->page->entry(SettingsTabKey::about));
  toolkit_test::click(w->page->entry(SettingsTabKey::plugin));
  ASSERT_TRUE(waitFor([&] { return toolkit_test::argsOf("plugin_list_reload").size() == reloads + 1; }));
}

TEST_F(PluginTabTest, InstallOutcomesMoveTheCardBeforeTheUninstalledOnes) {
  open(json::array({entry("a", "Alpha", "1", ""), entry("b", "Beta", "1", ""), entry("c", "Gamma", "1", "1")}), 3);
  // The installed plug-in comes first although the core lists it last.
  EXPECT_EQ(cardNames(), (std::vector<std::string>{"Gamma", "Alpha", "Beta"}));
  EXPECT_EQ(buttons("b"), std::vector<std::string>{"Install"});
  press("b", "Install");
  EXPECT_EQ(toolkit_test::argsOf("plugin_install").back(), json::array({"b", true}));
  // Beta joins the installed group behind Gamma, since it stood behind it before. The outcome
  // comes back as an event, hence the wait.
  ASSERT_TRUE(waitFor([&] { return cardNames() == std::vector<std::string>{"Gamma", "Beta", "Alpha"}; }));
  EXPECT_EQ(buttons("b"), (std::vector<std::string>{"Uninstall", "Enable"}));
  press("c", "Uninstall");
  EXPECT_EQ(toolkit_test::argsOf("plugin_install").back(), json::array({"c", false}));
  // Gamma leaves the installed group but stays before Alpha, because a state change keeps the
  // order the cards had.
  ASSERT_TRUE(waitFor([&] { return cardNames() == std::vector<std::string>{"Beta", "Gamma", "Alpha"}; }));
  // A failed install leaves the plug-in shown as not installed.
  control::setPluginOutcome("no space left");
  press("a", "Install");
  // The button reads Install before the click as well, so time is given for the outcome to arrive
  // before the state is judged.
  test_support::pumpFor(std::chrono::milliseconds(100));
  EXPECT_TRUE(waitFor([&] { return buttons("a") == std::vector<std::string>{"Install"}; }));
  EXPECT_EQ(cardNames(), (std::vector<std::string>{"Beta", "Gamma", "Alpha"}));
  EXPECT_EQ(buttons("a"), std::vector<std::string>{"Install"});
  // The core keeps what was installed: the list of the next build says so, in the core's order.
  toolkit_test::click(w->page->entry(SettingsTabKey::about));
  toolkit_test::click(w->page->entry(SettingsTabKey::plugin));
  // The rebuilt list starts from the core's order a, b, c. With just b installed that gives Beta,
  // Alpha, Gamma, where the old page had Gamma before Alpha.
  ASSERT_TRUE(waitFor([&] { return cardNames() == std::vector<std::string>{"Beta", "Alpha", "Gamma"}; }));
  EXPECT_EQ(buttons("c"), std::vector<std::string>{"Install"});
}

// Adds two controls to an open, enabled plug-in: a button with key k and a check box with key c.
// The tests then click them and read what the core received.
class PluginControlsTest : public PluginTabTest {
 protected:
  // The plug-in is enabled and its card opened before the controls are pushed. The wait at the end
  // is for the button; the check box is not awaited, as it has no value yet.
  void SetUp() override {
    PluginTabTest::SetUp();
    control::setPluginEnabled("p", true);
    open(json::array({entry("p", "Demo", "1", "1")}), 1);
    const json ui = json::array({{{"t", "Button"}, {"c", {{"key", "k"}, {"text", "Run"}}}},
                                 {{"t", "Checkbox"}, {"c", {{"key", "c"}, {"text", "Follow"}}}}});
    push({{"name", "plugin_reload"}, {"id", "p"}, {"location", plugin::kSettingsLocation}, {"ui", ui.dump()}});
    ASSERT_TRUE(waitFor([&] { return runButton() != nullptr; }));
  }
  QPushButton* runButton() { return findNamed<QPushButton>(w->page, "pluginButton:k"); }
  QWidget* checkRow() { return findNamed<QWidget>(w->page, "pluginCheck:c"); }
  // Null while the row is missing, so tests wait for it to be there before they use the result
  // directly.
  QCheckBox* checkBox() { return checkRow() ? checkRow()->findChild<QCheckBox*>() : nullptr; }
  static std::vector<json> sentMessages() {
    std::vector<json> sent;
    for (const json& args : toolkit_test::argsOf("plugin_event")) {
      std::string text;
      // The message is recorded as a list of byte values. Joining them as chars restores the UTF-8
      // text, so it can be compared or parsed.
      for (const json& byte : args[2]["bytes"]) text += static_cast<char>(byte.get<int>());
      sent.push_back({{"id", args[0]}, {"peer", args[1]}, {"text", text}});
    }
    return sent;
  }
};

// The peer is empty because the settings page belongs to no session. The value and action are
// empty too, as a button has no state to send.
TEST_F(PluginControlsTest, ButtonClickSendsThePluginItsMessage) {
  EXPECT_EQ(runButton()->text(), "Run");
  toolkit_test::click(runButton());
  ASSERT_EQ(sentMessages().size(), 1u);
  EXPECT_EQ(sentMessages()[0],
            (json{{"id", "p"},
                  {"peer", ""},
                  {"text", R"({"id":"p","name":"Demo","location":"host|main|settings|plugin","key":"k","value":"","action":""})"}}));
}

TEST_F(PluginControlsTest, CheckBoxShowsTheCoreValueAndAClickAsksForTheOpposite) {
  // The core knows no value: no check box.
  EXPECT_EQ(checkRow(), nullptr);
  // The first known value makes the row appear, already checked because "1" means on.
  push({{"name", "plugin_option"}, {"location", plugin::kSettingsLocation}, {"id", "p"}, {"key", "c"}, {"value", "1"}});
  ASSERT_TRUE(waitFor([&] { return checkBox() && checkBox()->isChecked(); }));
  // The box and its label are clicked in turn. The first pass starts checked and asks for "0"; the
  // second starts from that answer and asks for "1", so both directions are covered.
  for (bool onTheBox : {true, false}) {
    SCOPED_TRACE(onTheBox ? "box" : "row label");
    const bool before = checkBox()->isChecked();
    const size_t sent = sentMessages().size();
    QWidget* target = onTheBox ? static_cast<QWidget*>(checkBox()) : checkRow()->findChild<QLabel*>();
    // Clicked through QTest, without waiting for the loop to settle, so that the state before the
    // core's answer can still be seen.
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->rect().center());
    // The box shows the core's answer, not the click.
    EXPECT_EQ(checkBox()->isChecked(), before);
    ASSERT_EQ(sentMessages().size(), sent + 1);
    EXPECT_EQ(json::parse(sentMessages().back()["text"].get<std::string>())["value"], before ? "0" : "1");
    // The row must follow once the core has answered, or the next pass would start from a stale
    // state.
    ASSERT_TRUE(waitFor([&] { return checkBox()->isChecked() == !before; }));
  }
}

TEST_F(PluginControlsTest, DisableRemovesTheControlsAtOnceAndEnableDoesNotBringThemBack) {
  toolkit_test::click(toolkit_test::findByText<QPushButton>(card("p"), "Disable"));
  // Checked straight after the click without a wait: the controls go with the click and not with
  // an answer from the core.
  EXPECT_EQ(runButton(), nullptr);
  EXPECT_EQ(toolkit_test::argsOf("plugin_enable").back(), json::array({"p", false}));
  // The controls are gone from the model as well as from the card, which is why enabling has
  // nothing left to show.
  EXPECT_EQ(plugin::model::getPluginModel(w->engine(), "p"), nullptr);
  EXPECT_EQ(buttons("p"), (std::vector<std::string>{"Uninstall", "Enable"}));
  toolkit_test::click(toolkit_test::findByText<QPushButton>(card("p"), "Enable"));
  EXPECT_EQ(toolkit_test::argsOf("plugin_enable").back(), json::array({"p", true}));
  EXPECT_EQ(buttons("p"), (std::vector<std::string>{"Uninstall", "Disable"}));
  EXPECT_NE(findNamed<QWidget>(card("p"), "pluginOptionsToggle"), nullptr);
  // Gives a late reload the time to arrive, so that the missing button below is not just a matter
  // of timing.
  test_support::pumpFor(std::chrono::milliseconds(100));
  EXPECT_EQ(runButton(), nullptr);
}

// The same descriptions are turned into widgets of another kind here: the entry builder passed in
// makes toolbar menu entries from them. Without a session the builder yields no entries.
TEST_F(PluginControlsTest, ToolbarPlaceShowsMenuEntriesOnlyWithASessionAndSendsThePeer) {
  engine::Engine& window = w->engine();
  // Before the toolbar controls are pushed, an item can still be created and is simply empty.
  EXPECT_TRUE(plugin::LocationItem::createLocationItem(window, "123", nullptr, remote_toolbar::pluginMenuEntries(nullptr))
                  ->findChildren<QWidget*>()
                  .empty());
  // Gives the check entry its value when it is built. It must be scripted before the items are
  // created in the loop.
  kestrio::standin::control::script("plugin_get_session_option", kestrio::standin::Answer{"1"});
  const json ui = json::array({{{"t", "Button"}, {"c", {{"key", "shot"}, {"text", "Snap"}}}},
                               {{"t", "Checkbox"}, {"c", {{"key", "dark"}, {"text", "Dark"}}}}});
  push({{"name", "plugin_reload"}, {"id", "p"}, {"location", plugin::kToolbarDisplayLocation}, {"ui", ui.dump()}});
  ASSERT_TRUE(waitFor([&] { return plugin::model::getLocationModel(window, plugin::kToolbarDisplayLocation) != nullptr; }));
  struct Case {
    const char* name;
    std::shared_ptr<models::FFI> session;
    bool shown;
  };
  auto message = [](const char* key, const char* value) {
    // The expected text is put together by hand so that its key order is compared too. Unlike on
    // the settings page, the peer is filled in, and it appears beside the message and not inside
    // it.
    return json{{"id", "p"},
                {"peer", "123"},
                {"text", std::string(R"({"id":"p","name":"Demo","location":"client|remote|toolbar|display","key":")") +
                             key + R"(","value":")" + value + R"(","action":""})"}};
  };
  for (const Case& c : {Case{"no session", nullptr, false}, Case{"session", window.registry().find<models::FFI>(), true}}) {
    SCOPED_TRACE(c.name);
    // The item has no parent, so the unique_ptr deletes it at the end of each pass.
    std::unique_ptr<QWidget> item(plugin::LocationItem::createLocationItem(window, "123", c.session,
                                                                            remote_toolbar::pluginMenuEntries(c.session)));
    item->show();
    toolkit_test::settle();
    QWidget* entry = findNamed<QWidget>(item.get(), "pluginButton:shot");
    QWidget* check = findNamed<QWidget>(item.get(), "pluginCheck:dark");
    ASSERT_EQ(entry != nullptr, c.shown);
    ASSERT_EQ(check != nullptr, c.shown);
    // In the case without a session there is nothing to click, and the absence has been checked
    // above.
    if (!entry) continue;
    auto button = dynamic_cast<remote_toolbar::MenuButton*>(entry);
    ASSERT_NE(button, nullptr) << "a toolbar menu entry";
    EXPECT_EQ(static_cast<QLabel*>(button->child())->text(), "Snap") << "the label as given";
    auto box = dynamic_cast<remote_toolbar::CkbMenuButton*>(check);
    ASSERT_NE(box, nullptr) << "a toolbar check entry";
    // On because the scripted session option is "1".
    EXPECT_EQ(box->value(), true);
    toolkit_test::click(button);
    ASSERT_FALSE(sentMessages().empty());
    EXPECT_EQ(sentMessages().back(), message("shot", ""));
    toolkit_test::click(box);
    // The entry was on, so the click asks for "0".
    EXPECT_EQ(sentMessages().back(), message("dark", "0")) << "the new state";
  }
}

// The tab with the stand-in core's own plug-ins, for people to look at: build/screens/settings-plugin.png.
class PluginScreens : public SettingsTest {};

// Builds the whole tab page rather than the settings page alone, so the picture shows the tab in
// its usual frame.
TEST_F(PluginScreens, SettingsPlugin) {
  auto window = toolkit_test::makeWindow(common::ThemeMode::light, QSize(1000, 720));
  routeGlobalEvents(window->engine());
  auto layout = new QVBoxLayout(window->home);
  layout->setContentsMargins(0, 0, 0, 0);
  // The layout on the home widget takes ownership of the page, so it is not deleted here.
  layout->addWidget(new desktop::DesktopTabPage(window->engine()));
  toolkit_test::settle();
  // Asks the core to send the plug-ins' controls. The routing above must already be set up,
  // because they come back as global events.
  engine::spawn(models::platformFFI(window->engine()).ffiBind().pluginSyncUi("main"));
  DesktopSettingPage::switch2page(window->engine(), SettingsTabKey::plugin);
  // One button and one check row are awaited, as the check row shows just after its option value
  // is known. A picture taken earlier would lack it.
  ASSERT_TRUE(waitFor([&] {
    return findNamed<QWidget>(window->view(), "pluginButton:open-notes") && findNamed<QWidget>(window->view(), "pluginCheck:show-on-connect");
  }));
  test_support::pumpFor(std::chrono::milliseconds(100));
  window->view()->repaint();
  toolkit_test::settle();
  norvane_test::saveScreen(*window->view(), "settings-plugin");
}

}  // namespace
