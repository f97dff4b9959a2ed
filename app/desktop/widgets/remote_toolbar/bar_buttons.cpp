/*
 * Builds the toolbar buttons from the state found at the moment of the call: the session or
 * toolbar state picks the picture, the colours and whether a button is made at all. No function
 * here listens for later changes, so a new look needs a new call. Presses capture the session
 * weakly and lock it when they run, so a press after the session has ended does nothing; the pin
 * button instead shares ownership of its toolbar state. Chat and a connected voice call open
 * submenus through a getter that makes the items, while the other buttons act at once.
 */
#include "desktop/widgets/remote_toolbar/bar_buttons.h"

#include <QDebug>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "common/common.h"
#include "common/dialog_manager.h"
#include "common/msg_box.h"
#include "common/overlay_host.h"
#include "common/widgets/dialog/conn_end_audit_dialog.h"
#include "common/widgets/overlay/overlay.h"
#include "common/widgets/setting_widgets/audio_input.h"
#include "desktop/widgets/remote_toolbar/logged_task.h"
#include "desktop/widgets/remote_toolbar/menu_buttons.h"
#include "desktop/widgets/remote_toolbar/toolbar_state.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/ui_tasks.h"
#include "models/chat_model.h"
#include "models/ffi_model.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "models/session_models.h"

namespace remote_toolbar {

namespace {

IconButtonLook look(std::string svg, std::string tooltip, QColor color, QColor hoverColor) {
  IconButtonLook result;
  result.svg = std::move(svg);
  result.tooltip = std::move(tooltip);
  result.color = std::move(color);
  result.hoverColor = std::move(hoverColor);
  return result;
}

// Where the chat window opens: 12 below the chat button's top-left corner, in the chat overlay's view.
std::optional<QPointF> chatPosition(QWidget* button, const models::FFI& ffi) {
  // The button can be gone by the time its menu item is pressed; the chat overlay is then toggled
  // without a position.
  if (!button) return std::nullopt;
  QWidget* target = button->window();
  // The window is the coordinate frame unless the chat overlay has a host; then the view covered
  // by that host takes its place. A button corner at (40, 8) in the chosen frame gives (40, 20).
  if (const auto& state = ffi.chatModel->overlayState) {
    if (common::OverlayHost* host = state->key()->host()) target = host->covered();
  }
  return QPointF(target->mapFromGlobal(button->mapToGlobal(QPoint(0, 0)))) + QPointF(0, 12);
}

// Shows the audio input devices as a column of radio rows. AudioInput supplies the device names,
// the current one and the setter; the builder only lays them out.
QWidget* audioDevices(engine::Engine& window, const std::shared_ptr<models::FFI>& ffi) {
  auto builder = [ffi](const std::vector<std::string>& devices, const std::string& current,
                       setting_widgets::AudioInput::SetDevice setDevice) -> QWidget* {
    auto column = new QWidget;
    auto layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const std::string& device : devices) {
      auto label = new QLabel;
      // Only the shown text is cut to 250 pixels. The row's value and object name keep the full
      // device name, which is what the setter receives.
      label->setText(QFontMetrics(label->font()).elidedText(QString::fromStdString(device), Qt::ElideRight, 250));
      std::function<void(std::string)> choose = [setDevice](std::string chosen) { setDevice(chosen); };
      auto row = rdoMenuButton<std::string>(ffi, label, device, current, choose, true);
      row->setObjectName(QString::fromStdString("audioDevice:" + device));
      layout->addWidget(row);
    }
    return column;
  };
  return setting_widgets::AudioInput::view(window, builder, false, true);
}

}  // namespace

QWidget* pinMenu(engine::Engine& window, std::shared_ptr<desktop::ToolbarState> state) {
  // Read once for the look; the press asks the state itself to switch, so it does not depend on
  // this copy.
  const bool pinned = state->pin();
  auto button = new IconMenuButton(
      window,
      pinned ? look("assets/pinned.svg", "Unpin Toolbar", ToolbarTheme::activeColor, ToolbarTheme::activeColor)
             : look("assets/unpinned.svg", "Pin Toolbar", ToolbarTheme::inactiveColor, ToolbarTheme::hoverInactiveColor),
      [state] { engine::spawn(state->switchPin()); });
  button->setObjectName("pinButton");
  return button;
}

QWidget* mobileActionMenu(engine::Engine& window, std::shared_ptr<models::FFI> ffi) {
  // Any other platform gets no button, and the caller has to cope with null.
  if (ffi->ffiModel->pi->platform != "Android") return nullptr;
  const bool shown = ffi->dialogManager().mobileActionsOverlayVisible.get();
  std::weak_ptr<models::FFI> weak = ffi;
  auto button = new IconMenuButton(
      window,
      shown ? look("assets/actions_mobile.svg", "Mobile Actions", ToolbarTheme::activeColor, ToolbarTheme::activeColor)
            : look("assets/actions_mobile.svg", "Mobile Actions", ToolbarTheme::inactiveColor,
                   ToolbarTheme::hoverInactiveColor),
      [weak] {
        if (auto session = weak.lock()) {
          auto& manager = session->dialogManager();
          // The visibility is read again at the press and not taken from the value used for the
          // look, so the toggle inverts what holds now.
          manager.setMobileActionsOverlayVisible(!manager.mobileActionsOverlayVisible.get());
        }
      });
  button->setObjectName("mobileActionsButton");
  return button;
}

QWidget* chatMenu(engine::Engine& window, std::shared_ptr<models::FFI> ffi) {
  engine::Engine* w = &window;
  // The getter shares ownership of the session for as long as it is stored, whereas the actions
  // inside capture it weakly.
  auto getter = [w, ffi](IconSubmenuButton& button) {
    // The item's action may run after the toolbar has replaced this button, so it is tracked by a
    // pointer that turns null on destruction.
    QPointer<QWidget> chatButton = &button;
    std::weak_ptr<models::FFI> weak = ffi;
    auto textChat = new MenuButton(ffi, menuText(common::qtr(*w, "Text chat")), [chatButton, weak] {
      auto session = weak.lock();
      if (!session) return;
      const std::optional<QPointF> position = chatPosition(chatButton, *session);
      // This session's key is made current before the toggle, with the client mode id as its
      // second part; in the other order the overlay would be toggled under the previous key.
      session->chatModel->changeCurrentKey({session->id, models::ChatModel::clientModeID});
      session->chatModel->toggleChatOverlay(position);
    });
    textChat->setObjectName("textChatItem");
    auto voiceCall = new MenuButton(ffi, menuText(common::qtr(*w, "Voice call")), [w, weak] {
      if (auto session = weak.lock()) {
        engine::spawn(logFailure(models::platformFFI(*w).ffiBind().sessionRequestVoiceCall(session->sessionId),
                                 "request a voice call"));
      }
    });
    voiceCall->setObjectName("voiceCallItem");
    return std::vector<QWidget*>{textChat, voiceCall};
  };
  IconButtonLook chat = look("assets/chat.svg", "Chat", ToolbarTheme::activeColor, ToolbarTheme::activeColor);
  auto button = new IconSubmenuButton(window, ffi, getter, chat);
  button->setObjectName("chatMenu");
  return button;
}

// Maps the call status to three results: a plain button that ends the call while it waits for a
// response, a submenu once connected, and null for every other status.
QWidget* voiceCallMenu(engine::Engine& window, std::shared_ptr<models::FFI> ffi) {
  const models::VoiceCallStatus status = ffi->chatModel->voiceCallStatus.get();
  engine::Engine* w = &window;
  std::weak_ptr<models::FFI> weak = ffi;
  // Shared by the waiting button and the End call item, so both close the call in the same way and
  // log a failure under the same text.
  auto endCall = [w, weak] {
    if (auto session = weak.lock()) {
      engine::spawn(logFailure(models::platformFFI(*w).ffiBind().sessionCloseVoiceCall(session->sessionId),
                               "close the voice call"));
    }
  };
  if (status == models::VoiceCallStatus::waitingForResponse) {
    auto button = new IconMenuButton(
        window, look("assets/call_wait.svg", "Waiting", ToolbarTheme::alarmColor, ToolbarTheme::hoverAlarmColor),
        endCall);
    button->setObjectName("voiceCallWaiting");
    return button;
  }
  if (status != models::VoiceCallStatus::connected) return nullptr;
  auto getter = [w, ffi, endCall](IconSubmenuButton&) {
    auto end = new MenuButton(ffi, menuText(common::qtr(*w, "End call")), endCall);
    end->setObjectName("endCallItem");
    // The device list is made along with the items, so it belongs to the submenu and not to the
    // toolbar button.
    return std::vector<QWidget*>{audioDevices(*w, ffi), menuDivider(), end};
  };
  auto button = new IconSubmenuButton(
      window, ffi, getter, look("assets/voice_call.svg", "Voice call", ToolbarTheme::activeColor, ToolbarTheme::activeColor));
  button->setObjectName("voiceCallMenu");
  return button;
}

QWidget* recordMenu(engine::Engine& window, std::shared_ptr<models::FFI> ffi) {
  const bool recording = ffi->recordingModel->start();
  const auto& permissions = *ffi->ffiModel->_permissions;
  const auto denied = permissions.find("recording");
  // Only an explicit false hides the button; a peer that sent no "recording" entry counts as
  // allowed. While a recording runs the button stays even when permission is denied, since it is
  // also the way to stop.
  if (!recording && denied != permissions.end() && denied->second == false) return nullptr;
  std::weak_ptr<models::FFI> weak = ffi;
  auto button = new IconMenuButton(
      window,
      recording ? look("assets/rec.svg", "Stop session recording", ToolbarTheme::alarmColor, ToolbarTheme::hoverAlarmColor)
                : look("assets/rec.svg", "Start session recording", ToolbarTheme::activeColor, ToolbarTheme::activeColor),
      [weak] {
        if (auto session = weak.lock()) engine::spawn(session->recordingModel->toggle());
      });
  button->setObjectName("recordButton");
  return button;
}

QWidget* closeMenu(engine::Engine& window, std::string id, std::shared_ptr<models::FFI> ffi) {
  engine::Engine* w = &window;
  std::weak_ptr<models::FFI> weak = ffi;
  auto button = new IconMenuButton(
      window, look("assets/close.svg", "Close", ToolbarTheme::alarmColor, ToolbarTheme::hoverAlarmColor), [w, id, weak] {
        auto session = weak.lock();
        if (!session) return;
        // The coroutine captures nothing and takes all it needs as parameters, because those are
        // kept in its frame. Captures would live in the lambda object, which is gone as soon as
        // the press handler returns. The session parameter also keeps the session alive while the
        // dialog is open.
        auto close = [](engine::Engine& window, std::string id, std::shared_ptr<models::FFI> session) -> QCoro::Task<> {
          // The dialog is awaited through the window's guard because the window is used again
          // afterwards.
          auto alive = engine::guard(window);
          const bool cancelled = co_await alive(
              dialog::showConnEndAuditDialogCloseCanceled(session, std::nullopt, std::nullopt, std::nullopt));
          // Cancelling the dialog leaves the connection open; any other outcome closes it.
          if (!cancelled) common::closeConnection(window, id);
        };
        engine::spawn(close(*w, id, session));
      });
  button->setObjectName("closeButton");
  return button;
}

}  // namespace remote_toolbar
