/*
 * Drives a session's event handlers from a test and reads back what they did. The driving helpers
 * run a handler's task to its end, and dispatch then pumps the loop briefly for work the handler
 * left behind. Results are read from two places: the calls recorded by the core and the widgets on
 * the window's overlay. The overlay helpers build on entries(), which asks the overlay anew on
 * each call, so a test should not keep the returned pointers across a step that may close a
 * dialog.
 */
#pragma once
// A started session whose dialogs show on the window's overlay, and events dispatched straight through the
// session's dispatcher.
#include <QAbstractButton>
#include <QLabel>

#include "common/dialog_manager.h"
#include "common/msg_box.h"
#include "common/overlay_host.h"
#include "engine/manual_clock.h"
#include "utils/launch_state.h"
#include "session_fixture.h"

namespace session_test {

class SessionEventsTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    // Some events are handled according to the window's kind. Tests start as a remote window, and
    // one that needs the main window changes this value itself.
    utils::launchState(window()).currentDesktopType = consts::DesktopType::remote;
  }
  // Dispatches the event and runs its handling to the end.
  void dispatch(models::FFI& session, nlohmann::json event) {
    models::FfiModel::Dispatcher dispatcher = session.ffiModel->startEventListener(session.sessionId, "123");
    run(dispatcher(std::move(event)));
    test_support::pumpFor(std::chrono::milliseconds(5));
  }
  void applyPeerInfo(models::FFI& session, nlohmann::json event) {
    run(session.ffiModel->handlePeerInfo(std::move(event), "123", false));
  }
  static nlohmann::json peerInfo(const std::string& displays, const std::string& platform = "Linux",
                                 const std::string& current = "0") {
    return {{"name", "peer_info"},  {"version", "1.4.6"},   {"username", "ann"},
            {"hostname", "box"},    {"platform", platform}, {"current_display", current},
            {"displays", displays}, {"features", R"({"privacy_mode":false})"}};
  }
  std::vector<nlohmann::json> sizesSent() { return argsOf("session_set_size"); }

  std::vector<QWidget*> entries() {
    std::vector<QWidget*> list;
    if (common::OverlayHost* overlay = common::windowOverlay(window())) {
      for (const auto& entry : overlay->entries()) {
        if (entry) list.push_back(entry);
      }
    }
    return list;
  }
  std::vector<QWidget*> entriesNamed(const QString& name) {
    std::vector<QWidget*> list;
    for (QWidget* entry : entries()) {
      if (entry->objectName() == name) list.push_back(entry);
    }
    return list;
  }
  // The buttons' texts of the top entry, in order.
  QStringList topButtons() {
    QStringList texts;
    if (entries().empty()) return texts;
    for (QAbstractButton* b : entries().back()->findChildren<QAbstractButton*>()) texts << b->text();
    return texts;
  }
  void press(const QString& text) {
    ASSERT_FALSE(entries().empty());
    for (QAbstractButton* b : entries().back()->findChildren<QAbstractButton*>()) {
      // The first button with this exact, already translated text is clicked and ends the search;
      // only the top entry is looked at, unlike in shows.
      if (b->text() == text) return b->click();
    }
    FAIL() << "no button " << text.toStdString();
  }
  // A label of any entry holds the text.
  bool shows(const QString& text) {
    for (QWidget* entry : entries()) {
      for (QLabel* label : entry->findChildren<QLabel*>()) {
        if (label->text().contains(text)) return true;
      }
    }
    return false;
  }
  std::string tr(const std::string& key) { return common::translate(window(), key); }
  QString qtr(const std::string& key) { return QString::fromStdString(tr(key)); }
};

}  // namespace session_test
