#pragma once
// A started session with its tab in the window's tab controller, msgbox events dispatched through the session,
// and the top dialog's fields, boxes and keys.
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "common/custom_alert_dialog.h"
#include "common/desktop_tab_controller.h"
#include "common/dialog_manager.h"
#include "common/widgets/dialog_fields.h"
#include "session_events_fixture.h"

namespace session_test {

class SessionDialogsTest : public SessionEventsTest {
 protected:
  void SetUp() override {
    SessionEventsTest::SetUp();
    tabs = common::makeWindowTabController(window(), common::DesktopTabType::remoteScreen);
    tabs->add({.key = "123", .label = "123"});
    ffi = startedSession();
    sid = uuidText(ffi->sessionId);
  }
  void TearDown() override {
    if (ffi) ffi->dialogManager().dismissAll();
    ffi.reset();
    tabs.reset();
    SessionEventsTest::TearDown();
  }

  void msgbox(const std::string& type, const std::string& title = "Title", const std::string& text = "Text",
              bool hasRetry = false) {
    nlohmann::json event = {{"name", "msgbox"}, {"type", type}, {"title", title}, {"text", text}, {"link", ""}};
    if (hasRetry) event["hasRetry"] = "true";
    dispatch(*ffi, event);
  }
  bool tabOpen() const { return tabs->length() == 1; }
  common::OverlayDialogManager& dialogs() { return ffi->dialogManager(); }

  QWidget* top() { return entries().empty() ? nullptr : entries().back(); }
  // The widget of the top dialog with that object name, or null.
  QWidget* named(const QString& name) {
    QWidget* entry = top();
    return entry ? entry->findChild<QWidget*>(name) : nullptr;
  }
  // The line edit of a named text or password field of the top dialog.
  QLineEdit* edit(const QString& name) {
    QWidget* widget = named(name);
    if (auto* password = dynamic_cast<common::PasswordWidget*>(widget)) return password->field()->edit();
    if (auto* field = dynamic_cast<common::DialogTextField*>(widget)) return field->edit();
    if (auto* code = dynamic_cast<common::DialogVerificationCodeField*>(widget)) return code->field()->edit();
    return widget ? widget->findChild<QLineEdit*>() : nullptr;
  }
  // The texts of the top dialog's action buttons, in order.
  QStringList dialogButtons() {
    QStringList texts;
    if (!top()) return texts;
    for (common::DialogButton* b : top()->findChildren<common::DialogButton*>()) texts << b->text();
    return texts;
  }
  QCheckBox* box(const QString& name) { return dynamic_cast<QCheckBox*>(named(name)); }
  QAbstractButton* button(const QString& text) {
    if (!top()) return nullptr;
    for (QAbstractButton* b : top()->findChildren<QAbstractButton*>()) {
      if (b->text() == text) return b;
    }
    return nullptr;
  }
  void type(const QString& field, const QString& text) {
    QLineEdit* line = edit(field);
    ASSERT_NE(line, nullptr) << field.toStdString();
    line->setFocus();
    QTest::keyClicks(line, text);
  }
  // A key into the focused widget of the top dialog (the dialog itself when nothing inside has the focus).
  void key(Qt::Key k) {
    ASSERT_NE(top(), nullptr);
    QWidget* target = QApplication::focusWidget();
    if (!target || !top()->isAncestorOf(target)) target = top()->findChild<common::CustomAlertDialog*>();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, k);
    test_support::pumpFor(std::chrono::milliseconds(5));
  }
  bool waitFor(const std::function<bool()>& done) { return test_support::pumpUntil(done); }
  // The calls of an operation with the session id dropped.
  std::vector<nlohmann::json> sent(const std::string& operation) {
    std::vector<nlohmann::json> values;
    for (nlohmann::json args : argsOf(operation)) {
      if (!args.empty()) args.erase(args.begin());
      values.push_back(args);
    }
    return values;
  }

  std::shared_ptr<common::DesktopTabController> tabs;
  std::shared_ptr<models::FFI> ffi;
  std::string sid;
};

}  // namespace session_test
