/*
 * Turns the edits of a text field into key presses and text for the remote session by comparing
 * the field's new text with the last one. openKeyboardUnlocked arms the field with the sentinel,
 * which gives backspace something to delete. handleSoftKeyboardInput then sends a key for one
 * added character or a deletion, and text for longer additions. The output goes through
 * SoftKeyboardTarget, which globalSessionTarget binds to the window-wide session.
 */
#include "mobile/pages/remote_page.h"

#include <QObject>
#include <QStringList>
#include <chrono>

#include "models/global_ffi.h"
#include "engine/engine.h"
#include "engine/ui_tasks.h"
#include "models/input_model.h"
#include "models/model.h"
#include "models/platform_model.h"

namespace remote_page {
namespace {

// Arming hides the field at once, shows it after 30 ms and asks for the focus after another 30 ms.
constexpr std::chrono::milliseconds kArmStep{30};

// Pairs that keyboards insert at once with the cursor between them: sent as text, then the field re-arms.
bool isBracketPair(const QString& added) {
  static const QStringList pairs = {"\"\"", "()", "[]", "<>", "{}", QString::fromUtf8("\u201D\u201C"),
                                    QString::fromUtf8("\u300A\u300B"), QString::fromUtf8("\uFF08\uFF09"),
                                    QString::fromUtf8("\u3010\u3011")};
  return pairs.contains(added);
}

}  // namespace

const QString& initText() {
  static const QString text(1024, QChar('1'));
  return text;
}

SoftKeyboardTarget globalSessionTarget(engine::Engine& window) {
  engine::Engine* w = &window;
  // The model is looked up at each call, so making the target needs no model yet, and the modifier
  // flags are those held when the key is sent.
  auto input = [w]() -> models::InputModel& { return *models::globalFFI(*w).inputModel; };
  SoftKeyboardTarget target;
  target.keyboardEnabled = [input] { return input().isKeyboardInputEnabled; };
  target.setKeyboardEnabled = [input](bool on) { input().isKeyboardInputEnabled = on; };
  target.inputKey = [w, input](const std::string& name) {
    auto& i = input();
    engine::spawn(models::platformFFI(*w).ffiBind().sessionInputKey(models::globalFFI(*w).sessionId, name, false,
                                                                    true, i.alt, i.ctrl, i.shift, i.command));
  };
  target.inputString = [w](const std::string& text) {
    engine::spawn(models::platformFFI(*w).ffiBind().sessionInputString(models::globalFFI(*w).sessionId, text));
  };
  target.askPlatform = [w] {
    // The window is passed as a parameter because the lambda is gone once the coroutine first
    // suspends: parameters are copied into the coroutine's frame, captures are not.
    engine::spawn([](engine::Engine* e) -> QCoro::Task<> {
      nlohmann::json none;
      co_await models::globalFFI(*e).invokeMethod("enable_soft_keyboard", none);
    }(w));
  };
  target.requestFocus = [] {};
  return target;
}

RemotePageState::RemotePageState(engine::Engine& window, SoftKeyboardTarget target)
    : window_(window), target_(std::move(target)), timerContext_(std::make_unique<QObject>()) {}

void RemotePageState::handleSoftKeyboardInput(const QString& newValue) {
  if (!target_.keyboardEnabled()) return;
  handleNonIOSSoftKeyboardInput(newValue);
}

void RemotePageState::handleNonIOSSoftKeyboardInput(const QString& newValue) {
  QString oldValue = value_;
  // Stored before any return below, so the next edit is compared with what the field really holds.
  value_ = newValue;
  if (!oldValue.isEmpty() && !newValue.isEmpty() && oldValue.startsWith('1') && !newValue.startsWith('1')) {
    oldValue.clear();  // the sentinel was replaced
  }
  // Lengths decide: from the armed 1024 characters, 1025 is an addition, 1023 is one VK_BACK, and
  // an equal length sends nothing.
  if (newValue.size() == oldValue.size()) return;
  if (newValue.size() < oldValue.size()) {
    target_.inputKey("VK_BACK");
    return;
  }
  QString added = newValue.mid(oldValue.size());
  // An empty old text means there was no sentinel or it was just replaced, so even a single
  // character goes out as text and not as a key.
  if (added.size() == 1 && !oldValue.isEmpty()) {
    inputChar(added);
  } else if (added.size() == 2 && isBracketPair(added) && !oldValue.isEmpty()) {
    target_.inputString(added.toStdString());
    openKeyboardUnlocked();
  } else {
    target_.inputString(added.toStdString());
  }
}

void RemotePageState::inputChar(const QString& character) {
  // Checked here too, since this method can be called without handleSoftKeyboardInput.
  if (!target_.keyboardEnabled()) return;
  if (character == "\n") {
    target_.inputKey("VK_RETURN");
  } else if (character == " ") {
    target_.inputKey("VK_SPACE");
  } else {
    target_.inputKey(character.toStdString());
  }
}

void RemotePageState::openKeyboardUnlocked() {
  target_.setKeyboardEnabled(true);
  target_.askPlatform();
  // Set before the field's text, so that a change notice for the sentinel finds equal lengths and
  // sends nothing.
  value_ = initText();
  fieldText.set(initText());
  fieldVisible.set(false);
  timer_ = std::make_unique<common::OneShotTimer>(timerContext_.get(), kArmStep, [this] {
    fieldVisible.set(true);
    timer_ = std::make_unique<common::OneShotTimer>(timerContext_.get(), kArmStep, [this] { target_.requestFocus(); });
  });
}

}  // namespace remote_page
