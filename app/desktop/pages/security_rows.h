#pragma once
// A Security tab row that opens something instead of storing an option: a check box showing a state,
// optional marks after it, and the translated label (dimmed while locked). A tap on the row, or a click on
// the enabled box whatever it shows, runs onTap; without onTap (locked) nothing reacts.
#include <QCheckBox>
#include <QLabel>
#include <QWidget>
#include <functional>
#include <string>

namespace engine {
class Engine;
}

namespace desktop_setting_page {

struct SwitchRowOptions {
  bool checked = false;
  bool boxEnabled = true;
  bool labelEnabled = true;
  QWidget* mark = nullptr;  // between the box and the label
  std::function<void()> onTap{};
};

class SwitchRow : public QWidget {
 public:
  SwitchRow(engine::Engine& window, const std::string& labelKey, SwitchRowOptions options, QWidget* parent = nullptr);
  QCheckBox* box() const { return box_; }
  QLabel* label() const { return label_; }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void()> onTap_;
  QCheckBox* box_;
  QLabel* label_;
};

// The child moved right by indent; filling the row's width or at its natural width.
QWidget* indentedBy(int indent, QWidget* child, bool fill = true);

}  // namespace desktop_setting_page
