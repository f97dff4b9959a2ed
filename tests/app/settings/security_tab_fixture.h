/*
 * Keeps one open Settings window for a test and gives short ways to find, click and type into what
 * it shows. A test scripts its core answers, calls open(), and only then uses the other helpers,
 * since most of them go through w. Lookups are repeated on each call because a rebuild replaces
 * the rows. Values stored behind the page's back become visible through rebuild() or, for what the
 * server model holds, refreshModel().
 */
#pragma once
// A Settings page on the Security tab, with helpers to reach its rows, its dialogs and the stored options.
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/common.h"
#include "models/global_ffi.h"
#include "common/widgets/dialog_fields.h"
#include "common/widgets/setting_widgets/setting_widgets.h"
#include "desktop/pages/security_rows.h"
#include "desktop/pages/setting_controls.h"
#include "desktop/pages/settings_tab_page.h"
#include "engine/ui_tasks.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "models/server_model.h"
#include "settings_fixture.h"

namespace settings_test {

using desktop::SettingsTabKey;
using desktop_setting_page::OptionCheckBox;
using desktop_setting_page::SwitchRow;

class SecurityTabTest : public SettingsTest {
 protected:
  void TearDown() override {
    // The window has to go before the base class takes down what it runs on.
    w.reset();
    SettingsTest::TearDown();
  }
  void open() {
    w = openSettings(SettingsTabKey::safety);
    ASSERT_TRUE(waitFor([&] { return findNamed<QWidget>(w->page, "securityCards") != nullptr; }));
  }
  QWidget* root() { return w->window->view(); }
  std::string tr(const std::string& key) { return common::translate(w->engine(), key); }
  OptionCheckBox* option(const std::string& key) {
    return findNamed<OptionCheckBox>(w->page, QString::fromStdString("option:" + key));
  }
  SwitchRow* row(const std::string& labelKey) { return findNamed<SwitchRow>(w->page, QString::fromStdString("row:" + labelKey)); }
  QComboBox* combo(const char* name) {
    // Returns the inner Qt box, or null when the row is absent, so callers can test for it while
    // the tab rebuilds.
    auto found = findNamed<setting_widgets::ComboBox>(w->page, name);
    return found ? found->box() : nullptr;
  }
  void choose(QComboBox* box, int index) {
    box->setCurrentIndex(index);
    // Qt emits activated only when a user picks an entry, not for setCurrentIndex, so the signal
    // is sent by hand.
    emit box->activated(index);
  }
  QPushButton* button(const std::string& key) { return toolkit_test::findByText<QPushButton>(root(), QString::fromStdString(tr(key))); }
  // The visible dialog fields, top to bottom.
  std::vector<common::DialogTextField*> fields() {
    std::vector<common::DialogTextField*> found;
    for (QWidget* x : root()->findChildren<QWidget*>()) {
      auto f = dynamic_cast<common::DialogTextField*>(x);
      if (f && f->isVisible()) found.push_back(f);
    }
    std::sort(found.begin(), found.end(), [this](auto a, auto b) {
      // Fields may have different parents, so their heights are compared in the root's
      // coordinates; fields()[0] is then the topmost one.
      return a->mapTo(root(), QPoint()).y() < b->mapTo(root(), QPoint()).y();
    });
    return found;
  }
  void typeInto(common::DialogTextField* field, const QString& text) {
    field->edit()->setFocus();
    // The selection makes the typed text replace what the field held.
    field->edit()->selectAll();
    QTest::keyClicks(field->edit(), text);
    toolkit_test::settle();
  }
  void pressOk() {
    QPushButton* ok = button("OK");
    ASSERT_TRUE(ok);
    toolkit_test::click(ok);
    test_support::pumpFor(std::chrono::milliseconds(50));
  }
  size_t optionWrites(const std::string& key) {
    size_t n = 0;
    // The first argument of the recorded call is the option's key; each match adds 1.
    for (const auto& call : control::callsOf("main_set_option")) n += call.args[0].value == key;
    return n;
  }
  // Stores an option through the core and waits for it.
  void store(const std::string& key, const std::string& value) {
    ASSERT_TRUE(test_support::runTask(models::platformFFI(w->engine()).ffiBind().mainSetOption(key, value), &waitFor));
  }
  void rebuild() {
    // The cast is unchecked and relies on the current page being a settings tab.
    static_cast<desktop_setting_page::SettingsTabPage*>(w->page->currentPage())->rebuildNow();
    toolkit_test::settle();
  }
  void refreshModel() {
    ASSERT_TRUE(test_support::runTask(models::globalFFI(w->engine()).serverModel->updatePasswordModel(), &waitFor));
    toolkit_test::settle();
  }
  static QByteArray configurationText() {
    // Record writes may still be under way, so they are waited for before the text is read.
    control::waitForRecordWrites();
    return test_support::configurationText();
  }
  std::unique_ptr<SettingsWindow> w;
};

}  // namespace settings_test
