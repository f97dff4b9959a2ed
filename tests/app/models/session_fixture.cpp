#include "session_fixture.h"

#include <QLabel>

#include "common/custom_alert_dialog.h"
#include "common/dialog_manager.h"
#include "common/widgets/session_widgets_view.h"
#include "main/app_shell.h"
#include "models/ffi_model.h"
#include "models/peer_info.h"
#include "shell_fixture.h"

namespace session_test {

std::function<bool()> showDialog(models::FFI& session, const std::string& tag) {
  common::OverlayDialogManager& manager = session.dialogManager();
  // Spawned, not awaited, because the task ends only with the dialog; its result is dropped. The
  // returned check keeps a reference to the manager and must not outlive it.
  engine::spawn([](QCoro::Task<std::optional<int>> shown) -> QCoro::Task<> { co_await std::move(shown); }(
      manager.show<int>(
          [](const common::DialogScope<int>& scope) {
            return common::customAlertDialog(
                scope.ui(), {.content = [](engine::ViewBuilder& ui) { ui.add<QLabel>()->setText("open"); }});
          },
          {.tag = tag})));
  return [&manager, tag] { return manager.existing(tag); };
}

std::string uuidText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toStdString(); }

std::vector<std::string> callNames() { return shell_test::coreCallNames(); }

std::vector<nlohmann::json> argsOf(const std::string& operation) { return shell_test::argsOf(operation); }

void run(QCoro::Task<> task, std::chrono::milliseconds limit, std::source_location caller) {
  test_support::runTask(std::move(task), limit, caller);
}

void SessionTest::SetUp() {
  control::reset();
  controller_ = shell_test::boundEngine("remote");
  window_ = &controller_->engine();
  main::runApp(window(), "session", [] { return new QWidget; }, common::ThemeMode::light);
}

void SessionTest::TearDown() {
  controller_.reset();
  control::reset();
}

std::shared_ptr<models::FFI> SessionTest::newSession() {
  auto session = models::FFI::create(window());
  widgets::installSessionWidgets(session);
  return session;
}

std::shared_ptr<models::FFI> SessionTest::startedSession(models::StartOptions options) {
  auto session = newSession();
  session->start("123", options);
  // Either start call counts. A time-out fails the test but still returns the session.
  EXPECT_TRUE(test_support::pumpUntil([&] { return !argsOf("session_start").empty() ||
                                                   !argsOf("session_start_with_displays").empty(); }));
  return session;
}

void SessionTest::closeWindow() {
  controller_.reset();
  window_ = nullptr;
}

void SessionTest::push(const models::FFI& session, const kestrio::standin::SessionItem& item) {
  bool pushed = false;
  EXPECT_TRUE(test_support::pumpUntil([&] {
    // A count of zero means another try on the next pump; the flag prevents a second delivery
    // after a successful one.
    if (!pushed) pushed = control::pushSessionItem(uuidText(session.sessionId), item) > 0;
    return pushed;
  })) << "the session's stream is not open";
}

void SessionTest::holdFrame(const models::FFI& session, int display, int width, int height, uint8_t shade) {
  // Four bytes per pixel, so 2 x 3 takes 24. Widening the width first keeps the product out of int
  // arithmetic.
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, shade);
  control::setFrame(uuidText(session.sessionId), display, std::move(pixels));
}

void SessionTest::setDisplays(models::FFI& session, std::vector<models::Display> displays) {
  session.ffiModel->pi->displays.assign(std::move(displays));
}

}  // namespace session_test
