/*
 * Answers the UI engine's method calls by name. Installing builds a handler that owns its channel,
 * and the channel's callback in turn holds the handler. Calls arrive in handle, which replies
 * before it returns, except that the microphone request replies from a later main-queue task.
 * Relative mouse mode is state of the whole process; a handler only lends it the channel that
 * receives the deltas.
 */
#include "host_channel.h"

#include "appkit/application.h"
#include "appkit/audio_capture.h"
#include "appkit/cursor.h"
#include "appkit/dispatch.h"
#include "relative_mouse_state.h"

namespace launcher {
namespace {

// A missing key and a value that is not an integer both count as no movement.
int64_t integerOrZero(const engine::EncodableValue* value) {
  auto i = value ? value->asInt() : std::nullopt;
  return i.value_or(0);
}

}  // namespace

HostChannelHandler::HostChannelHandler(engine::PluginRegistrar& registrar, appkit::Window* window)
    : registrar_(registrar),
      window_(window),
      channel_(std::make_shared<engine::MethodChannel>(registrar.messenger(), kHostChannelName)) {}

void installHostChannel(engine::PluginRegistrar& registrar, appkit::Window* window) {
  auto handler = std::make_shared<HostChannelHandler>(registrar, window);
  // The messenger keeps the handler, and with it the channel, for the life of the engine.
  handler->channel_->setMethodCallHandler(
      [handler](const engine::MethodCall& call, engine::MethodResult result) { handler->handle(call, result); });
}

void HostChannelHandler::handle(const engine::MethodCall& call, const engine::MethodResult& result) {
  const std::string& method = call.method;
  if (method == "setWindowTheme") {
    setWindowTheme(call.arguments, result);
  } else if (method == "terminate") {
    appkit::Application::shared().terminate(window_);
    result.success();
  } else if (method == "canRecordAudio") {
    // The reply is a number: 0 for not yet decided, 1 for allowed, -1 for the remaining states.
    switch (appkit::audioAuthorizationStatus()) {
      case appkit::AuthorizationStatus::notDetermined: result.success(0); break;
      case appkit::AuthorizationStatus::authorized: result.success(1); break;
      default: result.success(-1); break;
    }
  } else if (method == "requestRecordAudio") {
    // The reply is posted to the main queue whatever thread the callback runs on; result is
    // captured by copy because handle may have returned by then.
    appkit::requestAudioAccess([result](bool granted) {
      appkit::dispatchAfterOnMain(0, [result, granted] { result.success(granted); });
    });
  } else if (method == "bumpMouse") {
    bumpMouse(call.arguments, result);
  } else if (method == "enableNativeRelativeMouseMode") {
    result.success(RelativeMouseState::shared()->enable(channel_));
  } else if (method == "disableNativeRelativeMouseMode") {
    RelativeMouseState::shared()->disable();
    result.success(true);
  } else {
    result.notImplemented();
  }
}

void HostChannelHandler::setWindowTheme(const engine::EncodableValue& arguments, const engine::MethodResult& result) {
  auto name = arguments.find("themeName");
  // A missing or non-text name counts as "light"; text other than exactly "light" selects the dark
  // look. With no view or window nothing changes, yet the reply is still success.
  std::string theme = name && name->asString() ? *name->asString() : "light";
  QWidget* view = registrar_.view();
  QWidget* window = view ? view->window() : nullptr;
  if (window) {
    appkit::setWindowAppearance(*window, theme == "light" ? appkit::Appearance::aqua : appkit::Appearance::darkAqua);
  }
  result.success();
}

void HostChannelHandler::bumpMouse(const engine::EncodableValue& arguments, const engine::MethodResult& result) {
  int64_t dx = 0, dy = 0;
  if (arguments.asMap()) {
    dx = integerOrZero(arguments.find("dx"));
    dy = integerOrZero(arguments.find("dy"));
  } else if (auto list = arguments.asList()) {
    // The list form is positional, dx then dy, and may be short: [5] moves 5 across and 0 down.
    if (!list->empty()) dx = integerOrZero(&(*list)[0]);
    if (list->size() >= 2) dy = integerOrZero(&(*list)[1]);
  }
  QPointF position;
  if (auto location = appkit::newEventLocation()) {
    position = *location;
  } else {
    auto screens = appkit::screenFrames();
    if (screens.empty()) {
      result.success(false);
      return;
    }
    QPointF mouse = appkit::mouseLocation();
    // Subtracting from the first screen's height turns a bottom-up y into a top-down one: height
    // 900 and y 200 give 700.
    position = {mouse.x(), screens.front().height() - mouse.y()};
  }
  appkit::displayMoveCursorToPoint(0, {position.x() + double(dx), position.y() + double(dy)});
  // Relative mode needs the mouse detached from the cursor, so the link is restored only while
  // that mode is off.
  if (!RelativeMouseState::shared()->enabled) appkit::associateMouseAndMouseCursorPosition(true);
  result.success(true);
}

}  // namespace launcher
