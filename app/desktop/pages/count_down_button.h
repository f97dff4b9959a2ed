#pragma once
// A button that starts an action and then counts its seconds down, disabled, before it can start it again.
#include <QPushButton>
#include <functional>
#include <memory>
#include <string>

#include "engine/ui_tasks.h"

namespace engine {
class Engine;
}

namespace desktop_setting_page {

class CountDownButton : public QPushButton {
 public:
  CountDownButton(engine::Engine& window, const std::string& labelKey, int countdownSeconds,
                  std::function<void()> onPressed, QWidget* parent = nullptr);
  bool counting() const { return counting_; }

 private:
  void start();
  void tick();
  void show();

  QString label_;
  int seconds_;
  int remaining_ = 0;
  bool counting_ = false;
  std::function<void()> onPressed_;
  std::unique_ptr<engine::PeriodicTimer> timer_;
};

}  // namespace desktop_setting_page
