#pragma once
// A main window with the stand-in core and helpers to reach the open dialog's fields and buttons.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "common/common.h"
#include "common/widgets/dialog_fields.h"
#include "core_answers.h"
#include "qt_test_support.h"
#include "toolkit_fixture.h"

namespace security_test {

using namespace toolkit_test;

class SecurityDialogTest : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    window = makeWindow();
  }
  engine::Engine& engine() { return window->engine(); }
  std::string tr(const std::string& key) { return common::translate(engine(), key); }
  template <typename W>
  W* findTyped() {
    for (QWidget* w : window->view()->findChildren<QWidget*>()) {
      if (auto found = dynamic_cast<W*>(w)) return found;
    }
    return nullptr;
  }
  // The visible text fields, top to bottom.
  std::vector<common::DialogTextField*> fields() {
    std::vector<common::DialogTextField*> found;
    // The field has no meta object of its own, so it is told apart by its C++ type.
    for (QWidget* w : window->view()->findChildren<QWidget*>()) {
      auto f = dynamic_cast<common::DialogTextField*>(w);
      if (f && f->isVisible()) found.push_back(f);
    }
    std::sort(found.begin(), found.end(), [this](auto a, auto b) {
      return a->mapTo(window->view(), QPoint()).y() < b->mapTo(window->view(), QPoint()).y();
    });
    return found;
  }
  void type(common::DialogTextField* field, const QString& text) {
    field->edit()->setFocus();
    field->edit()->selectAll();
    if (text.isEmpty()) {
      QTest::keyClick(field->edit(), Qt::Key_Backspace);
    } else {
      QTest::keyClicks(field->edit(), text);
    }
    settle();
  }
  QPushButton* button(const std::string& key) { return findByText<QPushButton>(window->view(), QString::fromStdString(tr(key))); }
  void press(const std::string& key) {
    QPushButton* b = button(key);
    ASSERT_TRUE(b) << key;
    click(b);
    settleAwhile();
  }
  // Lets the core's answers arrive, and those of the calls they lead to.
  void settleAwhile() {
    test_support::pumpUntil([] { return false; }, std::chrono::milliseconds(150));
    core_answers::awaitCoreSettled(engine(), [] {
      std::size_t made = 0;
      for (const auto& call : control::calls()) made += call.operation != "main_get_version";
      return made;
    });
  }
  static QByteArray configurationText() {
    control::waitForRecordWrites();
    return test_support::configurationText();
  }

  std::unique_ptr<ToolkitWindow> window;
};

}  // namespace security_test
