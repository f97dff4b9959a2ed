#pragma once
// Message boxes: the session's box whose buttons and icon follow from its type, the titled box around any
// content, their body and its message-text rule, the countdown button, and closing the session's tab.
#include <QColor>
#include <QPushButton>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/ui_tasks.h"

namespace engine {
class Engine;
}

namespace common {

class OverlayDialogManager;

struct MsgBoxOptions {
  std::function<void()> onSubmit{};  // none: submitting closes the selected tab (not for "custom" types)
  std::function<void(OverlayDialogManager&, const QUuid& sessionId, bool forceRelay)> reconnect{};
  std::optional<int> reconnectTimeout{};  // seconds
  std::optional<int> submitTimeout{};     // seconds
};

// Closes the manager's dialogs and shows the box under "<sid>-<type>-<title>-<text>-<link>"; does not wait.
void msgBox(engine::Engine& window, const QUuid& sessionId, const std::string& type, const std::string& title,
            const std::string& text, const std::string& link, OverlayDialogManager& dialogManager,
            MsgBoxOptions options = {});

using MakeWidget = std::function<QWidget*()>;
// A titled box under the manager's next counter tag; Escape closes it. Content and buttons are made once.
void msgBoxCommon(OverlayDialogManager& dialogManager, const std::string& titleKey, MakeWidget content,
                  std::vector<MakeWidget> buttons);

std::string msgBoxTag(const QUuid& sessionId, const std::string& type, const std::string& title,
                      const std::string& text, const std::string& link);

enum class MsgBoxIcon { none, cancel, hourglass, checkCircle, adminShield, info };
MsgBoxIcon msgboxIconKind(const std::string& type);
QColor msgboxColor(const std::string& type);
// The type's icon, 50 in size in its colour; null without one.
QWidget* msgboxIcon(const std::string& type);
QWidget* msgboxContent(engine::Engine& window, const std::string& type, const std::string& title,
                       const std::string& text);
// The message text translated: "Failed…: …" piece by piece, "x_tip rest" as two translations, else whole.
std::string translateMessageText(engine::Engine& window, const std::string& text);
// The selectable text at size 15 whose http(s) links open without their trailing punctuation.
QWidget* createDialogContent(engine::Engine& window, const std::string& text);
// A link as the launcher gets it: without a trailing run of . , ; ! ?
std::string trimLinkPunctuation(const std::string& link);

// Closes the tab of that peer id, or the selected tab; in a terminal window with onCloseWindow, the window.
void closeConnection(engine::Engine& window, const std::optional<std::string>& id = std::nullopt);

// A dialog button "<label> (<n>s)" counting down once a second; at zero the timer stops and, with
// pressOnExpiry, the callback runs. A callback of none disables it. Outlined, except with pressOnExpiry: a
// button that presses itself is its box's main action and filled.
class CountDownButton : public QWidget {
 public:
  CountDownButton(engine::Engine& window, std::string labelKey, std::function<void()> onPressed, int seconds,
                  bool pressOnExpiry);
  int remainingSeconds() const { return remaining_; }
  void setCallback(std::function<void()> onPressed);
  QPushButton* button() const { return button_; }

 private:
  void tick();
  void showLabel();

  std::string label_;
  std::function<void()> onPressed_;
  int remaining_;
  bool pressOnExpiry_;
  QPushButton* button_;
  engine::PeriodicTimer timer_;
};

}  // namespace common
