#pragma once
// The touch-screen remote page's soft keyboard: the edits of a hidden field, armed with a long sentinel
// text, become key presses and text of the window-wide session.
#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "common/timers.h"
#include "engine/reactive.h"

namespace engine {
class Engine;
}

namespace remote_page {

// The field's text after arming: "1" 1024 times.
const QString& initText();

// Where the soft keyboard's input goes; bound to the window-wide session by default.
struct SoftKeyboardTarget {
  std::function<bool()> keyboardEnabled;
  std::function<void(bool)> setKeyboardEnabled;
  std::function<void(const std::string& name)> inputKey;
  std::function<void(const std::string& text)> inputString;
  std::function<void()> askPlatform;  // the platform call made on arming
  std::function<void()> requestFocus;
};
SoftKeyboardTarget globalSessionTarget(engine::Engine& window);

class RemotePageState {
 public:
  RemotePageState(engine::Engine& window, SoftKeyboardTarget target);

  void handleSoftKeyboardInput(const QString& newValue);
  void inputChar(const QString& character);
  void openKeyboardUnlocked();

  QString lastText() const { return value_; }
  engine::Observable<QString> fieldText;
  engine::Observable<bool> fieldVisible{true};

 private:
  void handleNonIOSSoftKeyboardInput(const QString& newValue);
  engine::Engine& window_;
  SoftKeyboardTarget target_;
  QString value_;
  std::unique_ptr<common::OneShotTimer> timer_;
  std::unique_ptr<QObject> timerContext_;
};

}  // namespace remote_page
