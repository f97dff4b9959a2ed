#pragma once
// DesktopTabController: the tabs of a window (their order, the selected one) and the two controllers that the
// tab strip and the page area attach to. Headless: the strip and pages are views that watch its state.
#include <QEasingCurve>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "engine/reactive.h"

namespace engine {
class Engine;
}

namespace common {

enum class DesktopTabType { main, cm, remoteScreen, fileTransfer, viewCamera, portForward, terminal, install };

struct TabInfo {
  std::string key;    // at most one tab per key
  std::string label;  // the chip's text, or what the bar's label getter is given
  std::optional<QIcon> selectedIcon;
  std::optional<QIcon> unselectedIcon;  // the chip shows an icon only when both are set
  bool closable = true;
  std::function<void()> onClose;  // none: the chip's close button removes the tab
  std::function<void()> onTap;    // after a click on the chip selected the tab
  QPointer<QWidget> page;  // the controller owns it once added; null once it is gone
};

// A page that shows one display of a session (remote or camera page).
class DisplaySessionPage {
 public:
  virtual ~DisplaySessionPage() = default;
  virtual bool isCameraPage() const = 0;
  virtual int currentDisplay() const = 0;
};

// The tab strip's scrolling: the item count follows the tabs; an attached strip scrolls an item into view.
class TabStripScrollController {
 public:
  using ScrollTo = std::function<void(int index, std::chrono::milliseconds duration, QEasingCurve curve)>;
  int itemCount() const { return itemCount_; }
  void setItemCount(int count) { itemCount_ = count; }
  bool attached() const { return static_cast<bool>(scrollTo_); }
  void attach(ScrollTo scrollTo) { scrollTo_ = std::move(scrollTo); }
  void detach() { scrollTo_ = nullptr; }
  // 300 ms on an ease curve.
  void scrollToIndex(int index) const {
    if (scrollTo_) scrollTo_(index, std::chrono::milliseconds(300), QEasingCurve(QEasingCurve::InOutQuad));
  }

 private:
  int itemCount_ = 0;
  ScrollTo scrollTo_;
};

// The page area: starts at page 0 and keeps its page; an attached area shows the page it is told.
class TabPageController {
 public:
  int page() const { return page_; }
  bool attached() const { return static_cast<bool>(jumpTo_); }
  void attach(std::function<void(int page)> jumpTo) { jumpTo_ = std::move(jumpTo); }
  void detach() { jumpTo_ = nullptr; }
  void jumpToPage(int page) {
    page_ = page;
    if (jumpTo_) jumpTo_(page);
  }

 private:
  int page_ = 0;
  std::function<void(int)> jumpTo_;
};

struct DesktopTabState {
  std::vector<TabInfo> tabs;
  int64_t selected = 0;  // not bounded: after removals or a far jump it can pass the last index
  std::shared_ptr<TabStripScrollController> scrollController = std::make_shared<TabStripScrollController>();
  std::shared_ptr<TabPageController> pageController = std::make_shared<TabPageController>();
};

// The state behind the controller; views that read it rebuild on every change.
class ObservableTabState : public engine::ChangeNotifier {
 public:
  const DesktopTabState& get() const {
    reportRead();
    return state_;
  }
  // Changes the state and tells the watchers.
  template <typename F>
  void update(F&& change) {
    change(state_);
    notifyListeners();
  }

 private:
  DesktopTabState state_;
};

class DesktopTabController {
 public:
  DesktopTabController(engine::Engine& window, DesktopTabType tabType);
  ~DesktopTabController();
  DesktopTabController(const DesktopTabController&) = delete;
  DesktopTabController& operator=(const DesktopTabController&) = delete;

  ObservableTabState state;
  const DesktopTabType tabType;
  std::function<void(const std::string& key)> onSelected;
  std::function<void(int64_t index, const std::string& key)> onRemoved;
  // Set only by the terminal window: closing a connection there closes the whole window.
  std::function<QCoro::Task<>()> onCloseWindow;

  // A tab whose key is there already is not added; that tab is selected instead.
  void add(TabInfo tab);
  // False for a negative index; an index past the end is stored and answers true.
  bool jumpTo(int64_t index, bool callOnSelected = true);
  bool jumpToByKey(const std::string& key);
  bool jumpToByKeyAndDisplay(const std::string& key, int display, bool isCamera = false);
  void closeBy(const std::optional<std::string>& key = std::nullopt);
  void remove(int64_t index);
  // Empties the tabs; the selection and the strip and page positions stay.
  void clear();
  int64_t length() const { return static_cast<int64_t>(state.get().tabs.size()); }
  QWidget* widget(const std::string& key) const;

 private:
  int64_t indexOf(const std::string& key) const;
  bool reportsEverySelection() const;

  engine::Engine& window_;
  QObject timers_;
};

// Makes the window's controller and registers it in the window's registry, where shared code finds it.
std::shared_ptr<DesktopTabController> makeWindowTabController(engine::Engine& window, DesktopTabType tabType);
// The controller the window's tab page registered, or null.
std::shared_ptr<DesktopTabController> windowTabController(engine::Engine& window);

}  // namespace common
