// The install page driven by clicks: the options it starts with, what reaches the core and what stays still.
#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "common/desktop_tab_controller.h"
#include "desktop/pages/install_page.h"
#include "engine/engine.h"
#include "shell_fixture.h"

namespace shell_test {
namespace {

using kestrio::standin::Answer;

class InstallPageTest : public ShellTest {
 protected:
  std::unique_ptr<desktop::InstallPage> open(const std::string& options, const std::string& path = "/Applications/Norvane.app") {
    // Both answers are scripted before the page is built, so a question asked in its constructor
    // or during the short pump below already gets them.
    control::script("install_install_options", Answer{options});
    control::script("install_install_path", Answer{path});
    // The new controller replaces and destroys the previous one, so a page from an earlier call
    // must be gone before this runs again. The tests manage this by letting a page die at the end
    // of its loop turn or statement.
    engine_ = boundEngine();
    auto page = std::make_unique<desktop::InstallPage>(engine_->engine());
    page->resize(800, 600);
    page->show();
    test_support::pumpFor(std::chrono::milliseconds(20));
    return page;
  }
  // An option names its row widget, and the check box is found inside that row. The row must
  // exist, since the result is dereferenced at once.
  static QCheckBox* box(desktop::InstallPage& page, const char* option) {
    return page.findChild<QWidget*>(option)->findChild<QCheckBox*>();
  }
  static std::vector<bool> checked(desktop::InstallPage& page) {
    return {box(page, "startmenu")->isChecked(), box(page, "desktopicon")->isChecked(), box(page, "printer")->isChecked()};
  }
  static QPushButton* button(desktop::InstallPage& page, const char* name) { return page.findChild<QPushButton*>(name); }
  static void settle() { test_support::pumpFor(std::chrono::milliseconds(20)); }
  std::unique_ptr<engine::ViewController> engine_;
};

TEST_F(InstallPageTest, OptionsStartFromTheCoresAnswer) {
  struct Case {
    std::string options;
    std::vector<bool> checked;
  };
  // A missing key keeps its default: both shortcuts on, printer off. In the first row "0" turns
  // the start menu off, the desktop icon is not mentioned and stays on, and "1" turns the printer
  // on. Text that is not JSON gives the same defaults as an empty object.
  const std::vector<Case> cases = {
      {R"({"STARTMENUSHORTCUTS":"0","PRINTER":"1"})", {false, true, true}},
      {"{}", {true, true, false}},
      {R"({"DESKTOPSHORTCUTS":"0","PRINTER":"0"})", {true, false, false}},
      {"not json", {true, true, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    auto page = open(c.options);
    EXPECT_EQ(checked(*page), c.checked);
    EXPECT_EQ(page->findChild<QLineEdit*>("installPath")->text(), "/Applications/Norvane.app");
    EXPECT_EQ(common::windowTabController(engine_->engine())->state.get().tabs.at(0).key, "install");
  }
}

TEST_F(InstallPageTest, AcceptAndInstallSendsTheOptionsThenNothingReacts) {
  auto page = open(R"({"STARTMENUSHORTCUTS":"0"})");
  QTest::mouseClick(page->findChild<QWidget*>("startmenu"), Qt::LeftButton);  // the row flips its box
  settle();
  EXPECT_EQ(checked(*page), (std::vector<bool>{true, true, false}));
  box(*page, "printer")->click();
  settle();
  EXPECT_EQ(checked(*page), (std::vector<bool>{true, true, true}));
  EXPECT_EQ(page->findChild<QProgressBar*>(), nullptr);

  button(*page, "install")->click();
  settle();
  ASSERT_TRUE(test_support::pumpUntil([] { return !control::callsOf("install_install_me").empty(); }));
  EXPECT_EQ(control::callsOf("install_install_me")[0].values(),
            nlohmann::json::parse(R"([" startmenu desktopicon printer", "/Applications/Norvane.app"])"));
  EXPECT_NE(page->findChild<QProgressBar*>(), nullptr) << "the progress bar shows while the core installs";

  QTest::mouseClick(page->findChild<QWidget*>("desktopicon"), Qt::LeftButton);
  box(*page, "printer")->click();
  for (const char* name : {"install", "runWithoutInstall", "cancel", "changePath"}) {
    EXPECT_FALSE(button(*page, name)->isEnabled()) << name;
    button(*page, name)->click();
  }
  // Qt ignores click() on a disabled button, so the loop above cannot show that the body itself
  // refuses a second install. Calling it directly does, and the call count must stay at one.
  page->body()->install();
  settle();
  EXPECT_EQ(checked(*page), (std::vector<bool>{true, true, true}));
  EXPECT_EQ(control::callsOf("install_install_me").size(), 1u);
  EXPECT_TRUE(control::callsOf("install_run_without_install").empty());
}

TEST_F(InstallPageTest, OptionsTextKeepsItsOrderAndLeadingSpaces) {
  using desktop::InstallPageBody;
  // Each chosen option adds a space and then its name, so a non-empty text starts with a space.
  EXPECT_EQ(InstallPageBody::optionsText(true, true, true), " startmenu desktopicon printer");
  EXPECT_EQ(InstallPageBody::optionsText(false, true, false), " desktopicon");
  EXPECT_EQ(InstallPageBody::optionsText(true, false, true), " startmenu printer");
  EXPECT_EQ(InstallPageBody::optionsText(false, false, false), "");
}

TEST_F(InstallPageTest, AChosenDirectoryGetsTheApplicationName) {
  auto page = open("{}", "/opt/old");
  QString startedAt;
  // The picker is replaced by a function that answers at once, so no dialog has to be operated. It
  // also records the folder the page proposes to start in.
  desktop::directoryPicker(engine_->engine()).pick = [&](QWidget*, const QString& start) -> std::optional<QString> {
    startedAt = start;
    return QString("/Volumes/Apps");
  };
  button(*page, "changePath")->click();
  auto field = page->findChild<QLineEdit*>("installPath");
  ASSERT_TRUE(test_support::pumpUntil([&] { return field->text() == "/Volumes/Apps/Norvane"; })) << field->text().toStdString();
  EXPECT_EQ(startedAt, "/opt/old");

  desktop::directoryPicker(engine_->engine()).pick = [](QWidget*, const QString&) { return std::optional<QString>(); };
  button(*page, "changePath")->click();
  settle();
  EXPECT_EQ(field->text(), "/Volumes/Apps/Norvane") << "a cancelled picker keeps the path";
  button(*page, "install")->click();
  ASSERT_TRUE(test_support::pumpUntil([] { return !control::callsOf("install_install_me").empty(); }));
  // Index 0 holds the options text and index 1 the path. The path sent is the one in the field,
  // not the /opt/old the core gave at the start.
  EXPECT_EQ(control::callsOf("install_install_me")[0].values()[1], "/Volumes/Apps/Norvane");
}

TEST_F(InstallPageTest, RunWithoutInstallIsHiddenWhenTheCoreSaysSo) {
  // An answer of true leaves the button out of the page altogether and false puts it in, whatever
  // the name of the call suggests. The first page is a temporary, gone before the second open
  // replaces the engine.
  control::script("install_show_run_without_install", Answer{true});
  EXPECT_EQ(button(*open("{}"), "runWithoutInstall"), nullptr);
  control::script("install_show_run_without_install", Answer{false});
  auto page = open("{}");
  ASSERT_NE(button(*page, "runWithoutInstall"), nullptr);
  button(*page, "runWithoutInstall")->click();
  EXPECT_TRUE(test_support::pumpUntil([] { return !control::callsOf("install_run_without_install").empty(); }));
}

}  // namespace
}  // namespace shell_test
