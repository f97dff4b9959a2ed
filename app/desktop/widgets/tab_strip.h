#pragma once
// The tab strip: one chip per tab in a horizontal list as wide as the chips need, scrolled by the tab
// controller's scroll controller and by the wheel; it keeps the frame's list of chips less than three
// quarters visible.
#include <QEasingCurve>
#include <QPointer>
#include <QScrollArea>
#include <chrono>
#include <map>
#include <memory>

#include "desktop/widgets/tab_chip.h"
#include "engine/reactive_view.h"

namespace engine {
class Engine;
class PeriodicTimer;
}  // namespace engine

namespace desktop {

struct TabStripOptions {
  TabBuilder tabBuilder;
  TabMenuBuilder tabMenuBuilder;
  LabelGetter labelGetter;
  int maxLabelWidth = kDefaultMaxLabelWidth;
  std::optional<QColor> selectedBorderColor;
};

inline constexpr double kVisibleFraction = 0.75;
inline constexpr std::chrono::milliseconds kScrollDebounce{50};
inline constexpr std::chrono::milliseconds kWheelScrollDuration{200};
inline constexpr double kWheelScrollFactor = 2.5;

class TabStrip : public QScrollArea {
 public:
  TabStrip(engine::Engine& window, std::shared_ptr<common::DesktopTabController> controller,
           engine::ObservableList<std::string>& invisibleTabKeys, TabStripOptions options, QWidget* parent = nullptr);
  ~TabStrip() override;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {0, 0}; }
  // The chips shown, in order.
  std::vector<TabChip*> chips() const;
  TabChip* chip(const std::string& key) const;
  int offset() const;
  bool canScroll() const;
  // Moves from the current offset to target over the duration on the curve.
  void animateTo(double target, std::chrono::milliseconds duration, QEasingCurve curve);

 protected:
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void build(engine::ViewBuilder& ui);
  ChipConfig chipConfig(const common::TabInfo& tab, int64_t index, int64_t selected) const;
  void scheduleVisibilityCheck();
  void checkVisibility();
  void onVisibility(const std::string& key, double fraction);
  void scrollToIndex(int index, std::chrono::milliseconds duration, QEasingCurve curve);

  engine::Engine& window_;
  std::shared_ptr<common::DesktopTabController> controller_;
  engine::ObservableList<std::string>& invisibleTabKeys_;
  TabStripOptions options_;
  engine::ReactiveView* row_;
  std::map<std::string, double> reported_;
  bool checkPending_ = false;
  uint64_t wheelGeneration_ = 0;
  double lastWheelDy_ = 0;
  std::unique_ptr<engine::PeriodicTimer> animation_;
  // Blank width after the last chip, so that the strip can start at a whole chip.
  QPointer<QWidget> trailing_;
  int trailingRoom_ = 0;
};

// The strip shows no chips for a main window with only its home tab, nor for the install page.
bool showsChips(common::DesktopTabType type, size_t tabCount);

}  // namespace desktop
