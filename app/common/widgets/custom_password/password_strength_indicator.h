#pragma once
// Three segments and a label rating a password: weak, medium or strong.
#include <QLabel>
#include <QWidget>
#include <array>
#include <string>

namespace engine {
class Engine;
}

namespace common {

// 0 (weakest) to 1 (strongest), from the password's estimated entropy.
double passwordStrength(const std::string& password);

class PasswordStrengthIndicator : public QWidget {
 public:
  static constexpr double kWeakBelow = 0.33;
  static constexpr double kMediumBelow = 0.67;

  PasswordStrengthIndicator();
  void show(engine::Engine& window, const std::string& password);
  QString label() const { return label_->text(); }
  // The colour name of each segment.
  std::array<QString, 3> segmentColors() const;

 private:
  std::array<QWidget*, 3> segments_{};
  QLabel* label_;
};

}  // namespace common
