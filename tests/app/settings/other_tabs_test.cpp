/*
 * Checks the Printer, Account and About tabs, the dimming of the whole page and the opening of
 * Settings from the main window. The tests change state from outside, through scripted core
 * answers, stored local options or the models, and then watch the widgets follow. Widgets are
 * mostly looked up by object name at the moment of use, since a tab may replace them when its
 * state changes. Where an update comes later the tests wait for it, and where it has to be
 * immediate they check without waiting.
 */
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "common/common.h"
#include "common/desktop_tab_controller.h"
#include "models/global_ffi.h"
#include "common/widgets/setting_widgets/setting_widgets.h"
#include "desktop/pages/desktop_tab_page.h"
#include "desktop/pages/printer_tab.h"
#include "desktop/pages/setting_controls.h"
#include "engine/engine.h"
#include "engine/ui_tasks.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "models/printer_model.h"
#include "models/state_model.h"
#include "models/user_model.h"
#include "settings_fixture.h"

using namespace settings_test;
using namespace std::chrono_literals;
using desktop::DesktopSettingPage;
using desktop::SettingsTabKey;
using kestrio::standin::Answer;

namespace {

// Writes through the core's binding, as a task that settle() gives time to run. The printer tests
// call it before they build the tab, so that the tab starts from these values.
void storeLocal(engine::Engine& window, const std::string& key, const std::string& value) {
  engine::spawn(models::platformFFI(window).ffiBind().mainSetLocalOption(key, value));
  toolkit_test::settle();
}

// The Printer tab is never listed on this platform: it is shown on its own.
QWidget* showPrinterTab(toolkit_test::ToolkitWindow& window) {
  // The tests delete the returned page themselves at their end, while the window that parents it
  // is still alive.
  QWidget* page = desktop_setting_page::printerTab(window.engine());
  page->setParent(window.home);
  page->resize(700, 600);
  page->show();
  toolkit_test::settle();
  return page;
}

TEST_F(SettingsTest, PrinterListNeverOffersTheProductsOwnPrinter) {
  control::script("main_get_printer_names", Answer{R"(["Norvane Printer"])"});
  auto window = toolkit_test::makeWindow();
  EXPECT_TRUE(common::getPrinterNames(window->engine()).empty());
  auto page = showPrinterTab(*window);
  // The one scripted name is filtered out, so the tab has no printer to offer and builds no box.
  EXPECT_FALSE(findNamed<QWidget>(page, "printerBox"));
  control::script("main_get_printer_names", Answer{R"(["Office", "Norvane Printer", "Lab"])"});
  // The filter drops one name and keeps the order of the rest: three scripted names give Office,
  // then Lab.
  EXPECT_EQ(common::getPrinterNames(window->engine()), (std::vector<std::string>{"Office", "Lab"}));
  control::script("main_get_printer_names", Answer{"[broken"});
  // Text that is not valid JSON counts as an empty list and does not throw.
  EXPECT_TRUE(common::getPrinterNames(window->engine()).empty());
  delete page;
}

TEST_F(SettingsTest, RemovedSelectedPrinterIsRepairedAndStored) {
  control::script("main_get_printer_names", Answer{R"(["Office", "Lab"])"});
  auto window = toolkit_test::makeWindow();
  storeLocal(window->engine(), "printer-incomming-job-action", "selected");
  // "Gone" is not among the scripted Office and Lab, so the tab has to drop the "selected" action
  // and fall back to the first printer in the list.
  storeLocal(window->engine(), "printer-selected-name", "Gone");
  auto page = showPrinterTab(*window);
  auto radio = [&](const char* name) { return findNamed<desktop_setting_page::Radio>(page, name)->button(); };
  // The radio whose value is empty stands for the default action, which is why its name ends at
  // the colon.
  EXPECT_TRUE(radio("radio:")->isChecked());
  EXPECT_FALSE(radio("radio:selected")->isChecked());
  auto box = findNamed<setting_widgets::ComboBox>(page, "printerBox");
  ASSERT_TRUE(box);
  EXPECT_EQ(box->shownValue(), "Office");
  EXPECT_FALSE(box->box()->isEnabled());
  // The repair is written back by a task of its own, so the file may lag behind what the box
  // already shows.
  ASSERT_TRUE(waitFor([] { return storedValue("_local.toml", "printer-selected-name") == std::optional<std::string>("Office"); }));
  // The repaired action may be stored as an empty entry or be absent; both count as the default.
  EXPECT_EQ(storedValue("_local.toml", "printer-incomming-job-action").value_or(""), "");
  // Choosing the selected printer enables the box; a choice there is stored.
  toolkit_test::click(radio("radio:selected"));
  ASSERT_TRUE(waitFor([&] {
    // Looked up on each turn, so that the wait also holds if the choice of a radio rebuilds the
    // box.
    auto b = findNamed<setting_widgets::ComboBox>(page, "printerBox");
    return b && b->box()->isEnabled();
  }));
  // Index 1 is Lab, since the scripted list puts Office at 0.
  findNamed<setting_widgets::ComboBox>(page, "printerBox")->choose(1);
  ASSERT_TRUE(waitFor([] { return storedValue("_local.toml", "printer-selected-name") == std::optional<std::string>("Lab"); }));
  delete page;
}

TEST_F(SettingsTest, DismissDisablesAutoPrintAndThePrinterBox) {
  control::script("main_get_printer_names", Answer{R"(["Office"])"});
  auto window = toolkit_test::makeWindow();
  storeLocal(window->engine(), "printer-incomming-job-action", "dismiss");
  auto page = showPrinterTab(*window);
  // A printer exists here, so the box is built, and it is the "dismiss" action that disables it.
  EXPECT_FALSE(findNamed<setting_widgets::ComboBox>(page, "printerBox")->box()->isEnabled());
  auto autoPrint = findNamed<desktop_setting_page::OptionCheckBox>(page, "option:allow-printer-auto-print");
  ASSERT_TRUE(autoPrint);
  EXPECT_FALSE(autoPrint->interactive());
  EXPECT_TRUE(findNamed<QLabel>(page, "printerTip"));
  EXPECT_EQ(findNamed<QLabel>(page, "printerTip")->text(),
            "Printing from a remote computer needs a newer operating system on this one.");
  delete page;
}

TEST_F(SettingsTest, AboutShowsTheProductAndTheStoresFingerprint) {
  auto w = openSettings(SettingsTabKey::about);
  ASSERT_TRUE(waitFor([&] { return findNamed<QWidget>(w->page, "aboutCard") != nullptr; }));
  auto card = findNamed<desktop_setting_page::Card>(w->page, "aboutCard");
  EXPECT_EQ(card->title()->text(), "About Norvane");
  ASSERT_FALSE(control::callsOf("main_get_fingerprint").empty());
  auto fingerprint = findNamed<QLabel>(w->page, "aboutFingerprint");
  ASSERT_TRUE(fingerprint);
  const QString text = fingerprint->text();
  ASSERT_TRUE(text.startsWith("Fingerprint: "));
  // The prefix "Fingerprint: " is 13 characters long, so the value starts at index 13.
  QString value = text.mid(13);
  // remove() edits the string in place and returns it, so the size counts the characters without
  // the grouping spaces.
  EXPECT_EQ(value.remove(' ').size(), 64) << text.toStdString();
  EXPECT_TRUE(fingerprint->textInteractionFlags() & Qt::TextSelectableByMouse);
  // The same key gives the same fingerprint.
  auto again = openSettings(SettingsTabKey::about);
  ASSERT_TRUE(waitFor([&] { return findNamed<QLabel>(again->page, "aboutFingerprint") != nullptr; }));
  EXPECT_EQ(findNamed<QLabel>(again->page, "aboutFingerprint")->text(), text);
  const QString year = QString::number(QDate::currentDate().year());
  EXPECT_TRUE(findNamed<QLabel>(w->page, "aboutNotice")->text().contains(year));
  // The notice, bold closing line included, is shown whole below the wrapped fingerprint.
  auto notice = findNamed<QLabel>(w->page, "aboutNotice");
  const QString slogan = QString::fromStdString(common::translate(w->engine(), "Slogan_tip"));
  EXPECT_TRUE(notice->text().contains("<b>" + slogan + "</b>")) << notice->text().toStdString();
  EXPECT_GT(fingerprint->height(), 2 * fingerprint->fontMetrics().height()) << "the fingerprint wraps";
  // heightForWidth gives the height that the wrapped text needs at the label's present width; a
  // smaller label would cut off the closing line. The wait gives the layout time to settle.
  EXPECT_TRUE(waitFor([&] { return notice->height() >= notice->heightForWidth(notice->width()); }))
      << notice->height() << " of " << notice->heightForWidth(notice->width());
}

TEST_F(SettingsTest, AccountButtonAndPanelFollowTheSignedInUser) {
  auto w = openSettings(SettingsTabKey::account);
  // Looks the button up on each call and may return null while the tab is being rebuilt, hence the
  // null checks inside the waits.
  auto button = [&] { return findNamed<QPushButton>(w->page, "accountAction"); };
  EXPECT_EQ(button()->text(), "Login");
  EXPECT_FALSE(findNamed<QWidget>(w->page, "accountInfo"));
  // The test signs in by setting the model's values directly, without a login dialog or a server.
  models::UserModel& user = *models::globalFFI(w->engine()).userModel;
  user.displayName.set("Ada L");
  user.userName.set("ada");
  ASSERT_TRUE(waitFor([&] { return button() && button()->text() == "Logout (Ada L (@ada))"; }));
  ASSERT_TRUE(findNamed<QLabel>(w->page, "accountName"));
  EXPECT_EQ(findNamed<QLabel>(w->page, "accountName")->text(), "Ada L");
  EXPECT_EQ(findNamed<QLabel>(w->page, "accountHandle")->text(), "@ada");
  EXPECT_FALSE(findNamed<QWidget>(w->page, "accountAvatar"));
  user.displayName.set("ada");
  // A display name equal to the user name is not repeated: "Ada L" with "ada" gave "Ada L (@ada)",
  // while "ada" with "ada" gives just "ada".
  ASSERT_TRUE(waitFor([&] { return button() && button()->text() == "Logout (ada)"; }));
  // Logout asks first; Cancel keeps the account, OK signs out.
  toolkit_test::click(button());
  // The dialog is searched for from the window's view, because it lies outside the settings page.
  ASSERT_TRUE(waitFor([&] { return findNamed<QLabel>(w->window->view(), "logoutTip") != nullptr; }));
  toolkit_test::click(toolkit_test::findByText<QPushButton>(w->window->view(), "Cancel"));
  ASSERT_TRUE(waitFor([&] { return findNamed<QLabel>(w->window->view(), "logoutTip") == nullptr; }));
  EXPECT_EQ(user.userName.get(), "ada");
  toolkit_test::click(button());
  ASSERT_TRUE(waitFor([&] { return findNamed<QLabel>(w->window->view(), "logoutTip") != nullptr; }));
  toolkit_test::click(toolkit_test::findByText<QPushButton>(w->window->view(), "OK"));
  ASSERT_TRUE(waitFor([&] { return button() && button()->text() == "Login"; }));
  EXPECT_FALSE(findNamed<QWidget>(w->page, "accountInfo"));
  EXPECT_TRUE(user.userName.get().empty());
}

TEST_F(SettingsTest, PageIsDimmedAndIgnoresClicksWhileAVideoConnectionCanBlockIt) {
  control::script("main_get_common", Answer{"false"});  // control permissions allow blocking
  auto w = openSettings(SettingsTabKey::general);
  auto& videoConnections = state_model::stateGlobal(w->engine()).videoConnCount;
  test_support::pumpFor(30ms);
  EXPECT_FALSE(w->page->dimmed());
  videoConnections.set(1);
  // Checked with no wait in between: the page has to dim as soon as the count changes, so that no
  // click can slip through before it.
  EXPECT_TRUE(w->page->dimmed());
  EXPECT_TRUE(findNamed<QWidget>(w->page, "settingsDimLayer"));
  toolkit_test::click(w->page->entry(SettingsTabKey::about));
  // The entry for About was clicked under the dim layer, so the selection has to stay on General.
  EXPECT_EQ(w->page->selectedTab(), SettingsTabKey::general);
  videoConnections.set(0);
  EXPECT_FALSE(w->page->dimmed());
  EXPECT_FALSE(findNamed<QWidget>(w->page, "settingsDimLayer"));
  toolkit_test::click(w->page->entry(SettingsTabKey::about));
  EXPECT_EQ(w->page->selectedTab(), SettingsTabKey::about);
  // A refresh that finds blocking not allowed lifts the dimming.
  videoConnections.set(1);
  EXPECT_TRUE(w->page->dimmed());
  control::script("main_get_common", Answer{"true"});
  // The connection count is still 1 and nothing signals the page here, so the new answer reaches
  // it only through its own periodic look at the core.
  ASSERT_TRUE(waitFor([&] { return !w->page->dimmed(); }));
}

TEST_F(SettingsTest, MainWindowOpensTheSettingsTabOnTheAskedPage) {
  auto window = toolkit_test::makeWindow();
  auto tabs = new desktop::DesktopTabPage(window->engine(), window->home);
  tabs->resize(900, 660);
  tabs->show();
  toolkit_test::settle();
  auto controller = tabs->controller();
  DesktopSettingPage::switch2page(window->engine(), SettingsTabKey::display);
  toolkit_test::settle();
  // The cast gives null both for a missing tab and for a widget of another type, and the next line
  // stops the test in either case.
  auto settings = dynamic_cast<DesktopSettingPage*>(controller->widget("Settings"));
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->selectedTab(), SettingsTabKey::display);
  EXPECT_EQ(settings->currentPage()->objectName(), "displayTab");
  DesktopSettingPage::switch2page(window->engine(), SettingsTabKey::about);
  toolkit_test::settle();
  // The same pointer shows that the second call switched the page inside the open tab and did not
  // build another one.
  EXPECT_EQ(controller->widget("Settings"), settings);
  EXPECT_EQ(settings->selectedTab(), SettingsTabKey::about);
  // Deleted by hand while the window lives on, because the engine's registry is asked next whether
  // the controller's registration went away with the tab.
  delete tabs;
  EXPECT_FALSE(window->engine().registry().isRegistered<desktop::SettingPageController>(desktop::kSettingPageControllerTag));
}

}  // namespace
