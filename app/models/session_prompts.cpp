// The prompts of a print job the peer sends and of a screenshot the user asked for.
#include <QDateTime>

#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/method_channel.h"
#include "engine/plugins/plugin_channels.h"
#include "engine/ui_tasks.h"
#include "models/event_fields.h"
#include "models/ffi_model.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "models/print_job_prompt.h"
#include "models/session_view.h"

namespace models {

namespace {

// Sends a screenshot action whose answer nobody reads.
void sendScreenshotAction(engine::Engine& window, QUuid session, std::string action) {
  // The task is passed as a parameter, so it lives in the coroutine's own frame. A capture would
  // die with the temporary lambda while the coroutine still waits.
  engine::spawn([](QCoro::Task<std::string> sending) -> QCoro::Task<> {
    co_await std::move(sending);
  }(platformFFI(window).ffiBind().sessionHandleScreenshot(session, action)));
}

constexpr const char* kScreenshotType = "custom-nook-nocancel-hasclose";
constexpr const char* kScreenshotTitle = "Take screenshot";

// Asks for a path and has the core write the picture there. The session is released before the
// file picker opens, which may stay open for long, and is looked up again only to show an error.
QCoro::Task<> saveScreenshot(std::weak_ptr<FFI> weak, QUuid session) {
  std::shared_ptr<FFI> ffi = weak.lock();
  if (!ffi) co_return;
  engine::Engine& window = ffi->window();
  engine::LifetimeGuard alive = ffi->windowGuard().checked();
  ffi.reset();
  // Seconds since the epoch make the name differ from one screenshot to the next, for example
  // "screenshot_1700000000.png".
  const std::string name = "screenshot_" + std::to_string(QDateTime::currentSecsSinceEpoch()) + ".png";
  engine::MethodChannel picker(window.appMessenger(), engine::channels::kFilePicker);
  const engine::EncodableValue arguments = engine::makeMap(
      {{"title", std::string(kScreenshotTitle)},
       {"suggestedName", name},
       {"allowedExtensions", engine::EncodableValue(engine::EncodableList{engine::EncodableValue(std::string("png"))})}});
  const std::string method = "getSavePath";
  const engine::MethodReply reply = co_await alive(picker.call(method, arguments));
  bridge::KestrioImpl& core = platformFFI(window).ffiBind();
  // A failed reply, a reply that is no text and an empty path all count as no choice. The core
  // then gets "2", the same action as the Cancel button, so it is not left waiting for an answer.
  const std::string* path = reply.ok() ? reply.value.asString() : nullptr;
  if (!path || path->empty()) {
    sendScreenshotAction(window, session, "2");
    co_return;
  }
  // The path follows the action number after a colon: "0:/tmp/a.png".
  const std::string action = "0:" + *path;
  const std::string answer = co_await alive(core.sessionHandleScreenshot(session, action));
  // An empty answer means there is nothing to report; any other text is shown as the error.
  if (answer.empty()) co_return;
  if (std::shared_ptr<FFI> s = weak.lock()) {
    s->view().showMessageBox(
        {.session = session, .type = "custom-nook-nocancel-hasclose-error", .title = kScreenshotTitle, .text = answer});
  }
}

}  // namespace

void FfiModel::_handlePrinterRequest(const Event& event, QUuid session) {
  std::shared_ptr<FFI> ffi = parent.lock();
  if (!ffi) throw std::logic_error("printer_request: the session is gone");
  // The prompt is shared because the view and its dialog may hold it longer than this handler
  // runs.
  ffi->view().askForPrintJob(std::make_shared<PrintJobPrompt>(window_, session, event));
}

void FfiModel::_handleScreenshot(const Event& event, QUuid session) {
  std::shared_ptr<FFI> ffi = parent.lock();
  if (!ffi) throw std::logic_error("screenshot: the session is gone");
  // The answer has arrived, good or bad, so the timer is dropped before either case is handled.
  screenshotTimer.reset();
  SessionView& view = ffi->view();
  const std::string message = event_fields::textOrEmpty(event, "msg");
  // A message means there is no picture to act on, so it is shown alone, without the save and copy
  // choices.
  if (!message.empty()) {
    view.showMessageBox({.session = session, .type = kScreenshotType, .title = kScreenshotTitle, .text = message});
    return;
  }
  view.closeAllDialogs();
  std::weak_ptr<FFI> weak = parent;
  engine::Engine* window = &window_;
  // Makes the handler for a button with a fixed action. The action is sent even when the session
  // object is gone, and only the closing of the dialogs needs it. The weak pointer keeps the open
  // dialog from holding the session alive. The action must be a string literal, as just its
  // pointer is kept.
  auto act = [weak, window, session](const char* action) {
    return [weak, window, session, action] {
      sendScreenshotAction(*window, session, action);
      if (std::shared_ptr<FFI> s = weak.lock()) s->view().closeAllDialogs();
    };
  };
  MessageDialog dialog{.tag = std::string(kScreenshotType) + "-" + kScreenshotTitle + "-" + kScreenshotTitle,
                       .type = kScreenshotType,
                       .title = kScreenshotTitle,
                       .text = "screenshot-action-tip",
                       .selectableText = true};
  // Saving sends no action yet, as the path is still unknown. The dialogs are closed first, and
  // the picker is started from a posted task, after this handler has returned.
  dialog.buttons.push_back({.label = "Save as", .labelSuffix = "...", .onPressed = [weak, window, session] {
                              if (std::shared_ptr<FFI> s = weak.lock()) s->view().closeAllDialogs();
                              engine::post(window, [weak, session] { engine::spawn(saveScreenshot(weak, session)); });
                            }});
  dialog.buttons.push_back({.label = "Copy to clipboard", .onPressed = act("1")});
  dialog.buttons.push_back({.label = "Cancel", .onPressed = act("2")});
  // Dismissing the dialog has to count as Cancel, or the core would get no action for this
  // screenshot.
  dialog.onCancel = act("2");
  view.showMessageDialog(std::move(dialog));
}

}  // namespace models
