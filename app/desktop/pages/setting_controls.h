#pragma once
// The controls every settings tab is built from: the card, the option check box, the radio row, the
// button, the indented sub-rows and the lock card.
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

namespace engine {
class Engine;
}

namespace desktop_setting_page {

inline constexpr int kCardWidth = 540;

// A card 540 wide: the translated title above its children.
class Card : public QFrame {
 public:
  Card(engine::Engine& window, const std::string& titleKey, const std::vector<QWidget*>& children,
       QWidget* parent = nullptr);
  void addChild(QWidget* child);
  QLabel* title() const { return title_; }

 private:
  QLabel* title_;
  QVBoxLayout* body_;
};

struct OptionCheckBoxOptions {
  bool enabled = true;
  std::optional<bool> fakeValue{};
  bool isServer = true;
  std::function<bool()> optGetter{};
  // Stores the option key's new value; completes when stored (or declined).
  std::function<QCoro::Task<>(std::string, bool)> optSetter{};
  bool reverse = false;
  // Told the value read back after a store (not reversed).
  std::function<void(bool)> update{};
};

// A check box row bound to one bool option; it always ends showing what the store holds.
class OptionCheckBox : public QWidget {
 public:
  OptionCheckBox(engine::Engine& window, const std::string& labelKey, const std::string& optionKey,
                 OptionCheckBoxOptions options = {}, QWidget* parent = nullptr);
  QCheckBox* box() const { return box_; }
  QLabel* label() const { return label_; }
  bool shown() const { return shown_; }
  bool interactive() const { return interactive_; }
  const std::string& optionKey() const { return key_; }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool read() const;
  void showValue(bool value);
  void request(bool value);
  QCoro::Task<> store(bool value);

  engine::Engine& window_;
  std::string key_;
  OptionCheckBoxOptions options_;
  QCheckBox* box_;
  QLabel* label_;
  bool shown_ = false;
  bool interactive_ = false;
};

// A radio row: selected when value equals the group value; without a handler it is disabled.
class Radio : public QWidget {
 public:
  Radio(engine::Engine& window, const std::string& value, const std::string& groupValue, const std::string& labelKey,
        std::function<void(const std::string&)> onChanged, QWidget* parent = nullptr);
  QRadioButton* button() const { return button_; }
  QLabel* label() const { return label_; }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::string value_;
  std::function<void(const std::string&)> onChanged_;
  QRadioButton* button_;
  QLabel* label_;
};

struct ButtonOptions {
  std::optional<std::string> tip{};
  bool enabled = true;
  std::optional<QString> style{};
};

// A raised button with the translated label, inside a left-aligned row.
QPushButton* Button(engine::Engine& window, const std::string& labelKey, std::function<void()> onPressed,
                    const ButtonOptions& options = {});

// The indented "Set permanent password" button.
QWidget* SubButton(engine::Engine& window, bool enabled, std::function<void()> onPressed = {});

// An indented row: the translated label, ": ", a gap of 10, then the child.
QWidget* SubLabeledWidget(engine::Engine& window, const std::string& labelKey, QWidget* child, bool enabled);

// The lock card of a lockable tab; none while not locked. Pressing its button runs the unlock sequence and
// calls onUnlock when it succeeds.
QWidget* lock(engine::Engine& window, bool locked, const std::string& labelKey, std::function<void()> onUnlock);

// The unlock sequence alone: the PIN dialog when a PIN is set (and not disabled), else the administrator
// check; onUnlock runs when either succeeds.
QCoro::Task<> runUnlockSequence(engine::Engine& window, std::function<void()> onUnlock);

}  // namespace desktop_setting_page
