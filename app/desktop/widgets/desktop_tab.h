#pragma once
// DesktopTab: the frame of every window. A 28-pixel title bar with the tab strip and the window's tools, the
// page area under it, the window's own events and its close sequence: a main-process window is only
// hidden; a session window asks its page, leaves full screen, empties its tabs, hides and tells the main
// window.
#include <QColor>
#include <QStackedWidget>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "common/desktop_tab_controller.h"
#include "desktop/widgets/tab_chip.h"
#include "engine/lifetime_guard.h"
#include "engine/reactive.h"
#include "utils/window_events.h"

namespace engine {
class Engine;
class PeriodicTimer;
class ReactiveView;
}  // namespace engine

namespace desktop {

class TabStrip;
class TitleBar;

struct DesktopTabOptions {
  bool showMaximize = true;
  QWidget* tail = nullptr;
  std::function<QCoro::Task<bool>()> onWindowCloseButton;
  std::function<QWidget*(QWidget* pageView)> pageViewBuilder;
  TabBuilder tabBuilder;
  TabMenuBuilder tabMenuBuilder;
  LabelGetter labelGetter;
  std::optional<int> maxLabelWidth;  // none: 200
  std::optional<QColor> selectedBorderColor;
};

inline constexpr int kTitleBarHeight = 28;
inline constexpr int kBlankWidth = 78;
inline constexpr int kActionGap = 10;
inline constexpr std::chrono::milliseconds kMaximizedCheckDelay{500};
inline constexpr std::chrono::milliseconds kCloseCheckPeriod{30};
inline constexpr int kCloseCheckTicks = 30;
inline constexpr std::chrono::milliseconds kCloseHideDelay{700};
// The border colour of the session windows' selected chips.
inline const QColor kSelectedBorderColor{0xFF489DFA};

class DesktopTab : public QWidget, public utils::WindowListener {
 public:
  DesktopTab(engine::Engine& window, std::shared_ptr<common::DesktopTabController> controller, DesktopTabOptions options = {});
  ~DesktopTab() override;

  // A new observable with the peer's tab label (its alias from the core); not updated afterwards.
  static LabelObservable tablabelGetter(engine::Engine& window, const std::string& label);

  engine::ObservableList<std::string> invisibleTabKeys;

  bool isMainWindow() const;
  TabStrip* strip() const { return strip_; }
  QWidget* titleBar() const;
  QStackedWidget* pageArea() const { return stack_; }
  // The page objects kept for the page area, in tab order.
  const std::vector<QWidget*>& pages() const { return pages_; }

  void onWindowClose() override;
  void onWindowMaximize() override;
  void onWindowUnmaximize() override;
  void onWindowMinimize() override;
  void onWindowMoved() override;
  void onWindowResized() override;
  void onWindowFocus() override;
  void onWindowBlur() override;

  // The title bar's gestures.
  void onBarTap();
  void onBarDragStart();
  void onBarDragEnd();

 private:
  void updatePages();
  QWidget* makeActionPanel();
  bool tapsMaximize() const;
  QCoro::Task<> saveFrame(bool flush);
  QCoro::Task<> closeSequence();
  QCoro::Task<> checkMaximizedAtStart();
  // The step that ends a close once full screen is over.
  using Ending = QCoro::Task<> (DesktopTab::*)();
  void startCloseWait(Ending ending);
  QCoro::Task<> closeCheckTick(int count, Ending ending);
  QCoro::Task<> hideMainProcessWindow();
  QCoro::Task<> subWindowStep();

  engine::Engine& window_;
  engine::LifetimeGuard windowAlive_;  // the frame may be deleted after its window
  std::shared_ptr<common::DesktopTabController> controller_;
  DesktopTabOptions options_;
  TitleBar* bar_;
  QWidget* divider_ = nullptr;
  TabStrip* strip_;
  QStackedWidget* stack_;
  std::vector<QWidget*> pages_;
  std::unique_ptr<engine::PeriodicTimer> closeCheckTimer_;
  int closeCheckCount_ = 0;
  engine::Subscription stateSubscription_;
  engine::Subscription tabBarSubscription_;
};

// The frame's bar: a tap and a drag outside the chips, which swallow theirs.
class TitleBar : public QWidget {
 public:
  explicit TitleBar(DesktopTab& frame);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  DesktopTab& frame_;
  std::optional<QPoint> pressedAt_;
  bool dragging_ = false;
};

}  // namespace desktop

namespace common {
// True when the window's tab controller shows its first tab (the main window's home page).
bool isInHomePage(engine::Engine& window);
}  // namespace common
