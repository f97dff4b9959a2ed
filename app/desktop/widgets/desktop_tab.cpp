/*
 * Builds the frame of a tabbed window, a title bar with the tab strip and actions above a stack of
 * pages, and keeps it in step with the tab controller. Changes in the controller reach
 * updatePages, which brings the stack in line without owning the pages. TitleBar turns mouse input
 * into taps and drags, which maximize or move the window. Window events update the window's shared
 * state and save its position. Closing runs through closeSequence, which saves first, leaves full
 * screen if needed and then hides the window; frame and window can go away during the waits, hence
 * the lifetime guards.
 */
#include "desktop/widgets/desktop_tab.h"

#include <QApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "common/common.h"
#include "common/theme.h"
#include "common/view_helpers.h"
#include "common/widgets/tabbar_theme.h"
#include "common/window_position.h"
#include "desktop/widgets/tab_list_button.h"
#include "desktop/widgets/tab_strip.h"
#include "desktop/widgets/title_bar_window.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/manual_clock.h"
#include "engine/reactive_view.h"
#include "engine/ui_tasks.h"
#include "models/platform_model.h"
#include "models/state_model.h"
#include "utils/cm_window.h"
#include "utils/launch_state.h"
#include "utils/multi_window_manager.h"

namespace desktop {
namespace {

using consts::WindowType;

// The time of the last tap on a title bar of this window.
struct LastTap {
  // Empty until the first tap, so that tap cannot count as the second half of a double tap.
  std::optional<std::chrono::milliseconds> at;
};

// Picks the value of the "main" flag handed to the window helpers, and in closeSequence the path
// that hides the window without asking onWindowCloseButton.
bool isMainProcessKind(common::DesktopTabType type) {
  return type == common::DesktopTabType::main || type == common::DesktopTabType::cm || type == common::DesktopTabType::install;
}

bool hasDividerUnderBar(common::DesktopTabType type) { return type == common::DesktopTabType::main || type == common::DesktopTabType::install; }

QWidget* nameBlock(engine::Engine& window) {
  auto block = new QWidget;
  auto row = new QHBoxLayout(block);
  row->setContentsMargins(0, 0, 0, 0);
  auto icon = new QLabel;
  icon->setPixmap(common::loadIcon(16));
  auto name = new QLabel(QString::fromStdString(common::appName(window)));
  QFont font = name->font();
  font.setPointSize(13);
  name->setFont(font);
  row->addWidget(icon);
  row->addWidget(name);
  // Qt layouts leave out hidden widgets, so the block takes no room in the bar.
  block->hide();  // built, but not shown on this platform
  return block;
}

void logSaveFailure(const std::exception& error) {
  qWarning().noquote() << "Error saving window position: " + QString::fromUtf8(error.what());
}

}  // namespace

DesktopTab::DesktopTab(engine::Engine& window, std::shared_ptr<common::DesktopTabController> controller,
                       DesktopTabOptions options)
    : window_(window), windowAlive_(engine::guard(window)), controller_(std::move(controller)),
      options_(std::move(options)) {
  setObjectName("desktopTab");
  auto column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  const common::DesktopTabType type = controller_->tabType;
  const bool divided = hasDividerUnderBar(type);
  bar_ = new TitleBar(*this);
  bar_->setObjectName("titleBar");
  // The bar gives up one pixel to the divider, so bar and divider together are as high as a bar
  // without one.
  bar_->setFixedHeight(divided ? kTitleBarHeight - 1 : kTitleBarHeight);
  auto row = new QHBoxLayout(bar_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addSpacing(kBlankWidth);
  row->addWidget(nameBlock(window));
  // The strip and the action panel share invisibleTabKeys: the panel's tab list offers the tabs
  // whose keys are in it.
  strip_ = new TabStrip(window, controller_, invisibleTabKeys,
                        {options_.tabBuilder, options_.tabMenuBuilder, options_.labelGetter,
                         options_.maxLabelWidth.value_or(kDefaultMaxLabelWidth), options_.selectedBorderColor});
  strip_->setFixedHeight(bar_->height());
  row->addWidget(strip_, 1);
  row->addSpacing(kActionGap);
  row->addWidget(makeActionPanel(), 0, Qt::AlignRight);
  column->addWidget(bar_);
  if (divided) {
    divider_ = new QWidget;
    divider_->setObjectName("titleBarDivider");
    divider_->setFixedHeight(1);
    divider_->setAutoFillBackground(true);
    QPalette palette = divider_->palette();
    palette.setColor(QPalette::Window, common::MyTheme::color(window).divider);
    divider_->setPalette(palette);
    column->addWidget(divider_);
  }

  stack_ = new QStackedWidget;
  stack_->setObjectName("pageArea");
  if (type == common::DesktopTabType::remoteScreen) {
    stack_->setAutoFillBackground(true);
    QPalette palette = stack_->palette();
    palette.setColor(QPalette::Window, Qt::black);
    stack_->setPalette(palette);
  }
  // A builder may wrap the stack in other widgets. stack_ keeps pointing at the stack itself, so
  // the page handling is the same in both cases.
  column->addWidget(options_.pageViewBuilder ? options_.pageViewBuilder(stack_) : stack_, 1);

  auto& state = state_model::stateGlobal(window);
  auto showBar = [this, &state] {
    bar_->setVisible(state.showTabBar.get());
    if (divider_) divider_->setVisible(state.showTabBar.get());
  };
  // Called once directly to set the starting visibility; the listener repeats it on later changes.
  showBar();
  tabBarSubscription_ = state.showTabBar.listen(showBar);
  stateSubscription_ = controller_->state.listen([this] { updatePages(); });
  // Detached by the destructor.
  controller_->state.get().pageController->attach([this](int page) {
    // The controller can name a page that the stack does not hold yet. Such an index is ignored
    // here, and updatePages selects the page once it has been inserted.
    if (page >= 0 && page < stack_->count()) stack_->setCurrentIndex(page);
  });
  updatePages();

  utils::windowManagerEvents(window).addListener(this);
  utils::multiWindowEvents(window).addListener(this);
  // The frame may wait for its deletion after its window has gone.
  engine::singleShot(this, kMaximizedCheckDelay, [this, alive = engine::guard(window)] {
    if (alive) engine::spawn(checkMaximizedAtStart());
  });
}

DesktopTab::~DesktopTab() {
  // Both event sources are reached through the window, so they are touched only while it still
  // exists.
  if (windowAlive_) {
    utils::windowManagerEvents(window_).removeListener(this);
    utils::multiWindowEvents(window_).removeListener(this);
  }
  closeCheckTimer_.reset();
  controller_->state.get().pageController->detach();
  // The pages belong to the controller, which may outlive the frame.
  while (stack_->count() > 0) {
    QWidget* page = stack_->widget(0);
    stack_->removeWidget(page);
    page->hide();
    // removeWidget leaves the page a child of the stack, which would delete it along with itself.
    // Clearing the parent hands the page back intact, and hiding it first keeps it from showing as
    // a window of its own.
    page->setParent(nullptr);
  }
}

// The alias is read once, at the call, and each call returns an observable of its own.
LabelObservable DesktopTab::tablabelGetter(engine::Engine& window, const std::string& label) {
  std::string alias = models::platformFFI(window).ffiBind().mainGetPeerOptionSync(label, "alias");
  return std::make_shared<engine::Observable<std::string>>(common::getDesktopTabLabel(window, label, alias));
}

bool DesktopTab::isMainWindow() const { return isMainProcessKind(controller_->tabType); }

QWidget* DesktopTab::titleBar() const { return bar_; }

QWidget* DesktopTab::makeActionPanel() {
  auto panel = new QWidget;
  panel->setObjectName("actionPanel");
  auto row = new QHBoxLayout(panel);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto controller = controller_;
  engine::Engine* w = &window_;
  LabelGetter labelGetter = options_.labelGetter;
  auto tabList = new engine::ReactiveView([this, controller, w, labelGetter](engine::ViewBuilder& ui) {
    const std::vector<std::string>& hidden = invisibleTabKeys.items();
    if (!offersTabList(*controller, hidden)) return;
    auto button = ui.make("tabList", [&] { return new TabListButton(*w, controller, labelGetter); });
    std::vector<std::string> keys;
    // Walks the tabs instead of the hidden keys, so the list follows the order of the tabs and
    // skips keys whose tab has gone.
    for (const common::TabInfo& tab : controller->state.get().tabs) {
      if (std::find(hidden.begin(), hidden.end(), tab.key) != hidden.end()) keys.push_back(tab.key);
    }
    button->setHiddenKeys(std::move(keys));
  });
  row->addWidget(tabList);
  if (options_.tail) row->addWidget(options_.tail);
  return panel;
}

// kind cm: all pages each time; others keep the page objects while tabs are only appended.
void DesktopTab::updatePages() {
  // For kinds other than cm the counts decide. Going from 2 tabs to 3 appends only the last page,
  // an equal count keeps pages_ as it is, and other changes take over the whole list. With A, B, C
  // open and B closed, pages_ becomes A, C; the first loop takes B out and C already sits at index
  // 1, so nothing else moves.
  const auto& tabs = controller_->state.get().tabs;
  std::vector<QWidget*> all;
  for (const common::TabInfo& tab : tabs) all.push_back(tab.page);
  if (controller_->tabType == common::DesktopTabType::cm) {
    pages_ = all;
  } else if (tabs.size() == pages_.size()) {
    // unchanged
  } else if (!pages_.empty() && tabs.size() == pages_.size() + 1) {
    pages_.push_back(all.back());
  } else {
    pages_ = all;
  }
  // Counts down because removing a widget shifts the indexes of those after it.
  for (int i = stack_->count(); i-- > 0;) {
    QWidget* shown = stack_->widget(i);
    if (std::find(pages_.begin(), pages_.end(), shown) == pages_.end()) stack_->removeWidget(shown);
  }
  for (size_t i = 0; i < pages_.size(); ++i) {
    if (!pages_[i]) continue;
    // Pages already in place are left alone, which spares them being taken out and put back.
    if (stack_->indexOf(pages_[i]) != int(i)) {
      stack_->removeWidget(pages_[i]);
      stack_->insertWidget(int(i), pages_[i]);
    }
  }
  // Inserting and removing widgets can change the stack's current index, so the controller's page
  // is applied last.
  int page = controller_->state.get().pageController->page();
  if (page >= 0 && page < stack_->count()) stack_->setCurrentIndex(page);
}

// False when the options rule out maximizing, and also in an incoming-only client while its home
// page is selected.
bool DesktopTab::tapsMaximize() const {
  if (!options_.showMaximize) return false;
  auto& core = models::platformFFI(window_).ffiBind();
  return !(core.isIncomingOnly() && common::isInHomePage(window_));
}

void DesktopTab::onBarTap() {
  if (!tapsMaximize()) return;
  auto& last = window_.global<LastTap>();
  const std::chrono::milliseconds now = engine::clockNow();
  const std::chrono::milliseconds interval{models::platformFFI(window_).ffiBind().getDoubleClickTime()};
  // With an interval of 500 ms, taps at 1000 and 1300 make a double tap, while taps at 1000 and
  // 1500 do not, as the gap must be shorter than the interval.
  const bool doubleTap = last.at && now - *last.at < interval;
  last.at = now;
  if (!doubleTap) return;
  engine::Engine* w = &window_;
  bool main = isMainWindow();
  // The lambda captures nothing on purpose: a coroutine lambda's captures live in the lambda
  // object, which is gone when this method returns, while its parameters are copied into the
  // coroutine. It guards the window alone, so it does not depend on the frame.
  auto toggle = [](engine::Engine* w, bool main) -> QCoro::Task<> {
    auto alive = engine::guard(*w);
    bool maximized = co_await alive(tabbar_widget::toggleMaximize(*w, main));
    state_model::stateGlobal(*w).setMaximized(maximized);
  };
  engine::spawn(toggle(w, main));
}

void DesktopTab::onBarDragStart() { engine::spawn(tabbar_widget::startDragging(window_, isMainWindow())); }
void DesktopTab::onBarDragEnd() { engine::spawn(tabbar_widget::setMovable(window_, isMainWindow())); }

QCoro::Task<> DesktopTab::checkMaximizedAtStart() {
  auto alive = engine::guard(this, window_);
  bool main = isMainWindow();
  bool maximized = co_await alive(tabbar_widget::isMaximized(window_, main));
  if (!main) qInfo().noquote() << "isMaximized " << (maximized ? "true" : "false");
  // Nothing is posted when the state already agrees with the window, which avoids a needless
  // repaint.
  if (state_model::stateGlobal(window_).isMaximized.get() == maximized) co_return;
  engine::post(this, [this, alive, maximized] {
    // Tested again because the window may go between posting and running.
    if (!alive) return;
    state_model::stateGlobal(window_).setMaximized(maximized);
    update();
  });
}

// Saves under the main type for the main window and under the launch type and id for others,
// provided both are known; the connection manager's position is not saved. A failure is only
// logged, so a close that awaits this goes on. Only closeSequence passes true for flush.
QCoro::Task<> DesktopTab::saveFrame(bool flush) {
  const auto& launch = utils::launchState(window_);
  engine::Engine* w = &window_;
  try {
    if (controller_->tabType == common::DesktopTabType::main) {
      co_await common::saveWindowPosition(*w, WindowType::Main, std::nullopt, flush);
    } else if (controller_->tabType != common::DesktopTabType::cm && launch.currentWindowType && launch.currentWindowId) {
      co_await common::saveWindowPosition(*w, *launch.currentWindowType, launch.currentWindowId, flush);
    }
  } catch (const std::exception& error) {
    logSaveFailure(error);
  }
}

void DesktopTab::onWindowMaximize() {
  auto& state = state_model::stateGlobal(window_);
  state.isMinimized = false;
  state.setMaximized(true);
  engine::spawn(saveFrame(false));
  update();
}

void DesktopTab::onWindowUnmaximize() {
  auto& state = state_model::stateGlobal(window_);
  state.isMinimized = false;
  state.setMaximized(false);
  engine::spawn(saveFrame(false));
  update();
}

void DesktopTab::onWindowMinimize() {
  auto& state = state_model::stateGlobal(window_);
  state.isMinimized = true;
  state.setMaximized(false);
}

void DesktopTab::onWindowMoved() { engine::spawn(saveFrame(false)); }
void DesktopTab::onWindowResized() { engine::spawn(saveFrame(false)); }
void DesktopTab::onWindowFocus() { state_model::stateGlobal(window_).isFocused.set(true); }
void DesktopTab::onWindowBlur() { state_model::stateGlobal(window_).isFocused.set(false); }

void DesktopTab::onWindowClose() { engine::spawn(closeSequence()); }

QCoro::Task<> DesktopTab::closeSequence() {
  auto alive = engine::guard(this, window_);
  // Saved before full screen is left and the window hidden, so the stored position is the one from
  // before the closing steps.
  co_await alive(saveFrame(true));
  if (isMainWindow()) {
    auto& manager = utils::kestrioWinManager(window_);
    if (std::find(manager.activeWindows.begin(), manager.activeWindows.end(), 0) != manager.activeWindows.end()) {
      co_await alive(manager.unregisterActiveWindow(0));
    }
    // Leaving full screen is requested here but may not be done when the call returns, so hiding
    // waits for the check timer. A window that is not full screen is hidden at once.
    if (co_await alive(tabbar_widget::isFullScreen(window_, true))) {
      utils::WindowManager windows(window_);
      engine::EncodableValue normal = engine::makeMap({{"isFullScreen", false}});
      co_await alive(windows.call("setFullScreen", normal));
      startCloseWait(&DesktopTab::hideMainProcessWindow);
    } else {
      co_await alive(hideMainProcessWindow());
    }
    co_return;
  }
  if (options_.onWindowCloseButton) {
    // The owner can refuse: on false the window stays open, although its position has already been
    // saved.
    bool close = co_await alive(options_.onWindowCloseButton());
    if (!close) co_return;
  }
  if (co_await alive(tabbar_widget::isFullScreen(window_, false))) {
    utils::WindowManager windows = tabbar_widget::windowOf(window_, false);
    engine::EncodableValue normal = engine::makeMap({{"isFullScreen", false}});
    co_await alive(windows.call("setFullScreen", normal));
    state_model::stateGlobal(window_).setFullscreen(false, false);
    startCloseWait(&DesktopTab::subWindowStep);
  } else {
    co_await alive(subWindowStep());
  }
}

// The connection manager hides the way it does until its next client shows it.
QCoro::Task<> DesktopTab::hideMainProcessWindow() {
  if (controller_->tabType == common::DesktopTabType::cm) {
    co_await utils::hideCmWindow(window_, false);
    co_return;
  }
  utils::WindowManager windows(window_);
  co_await windows.hide();
}

// Ends a window that is not of the main process: clears the remaining tabs, hides the window and
// tells the main window its id. Only the window is guarded, and what the later steps need is held
// in locals before the first wait, so they do not touch the frame.
QCoro::Task<> DesktopTab::subWindowStep() {
  engine::Engine& window = window_;
  auto alive = engine::guard(window);
  if (controller_->length() > 0) {
    qInfo("close not empty multiwindow from taskbar");
    controller_->clear();
  }
  auto id = utils::launchState(window).currentWindowId;
  utils::WindowManager windows = tabbar_widget::windowOf(window, false);
  co_await alive(windows.hide());
  engine::EncodableValue argument = engine::makeMap({{"id", id.value_or(0)}});
  co_await alive(utils::kestrioWinManager(window).call(WindowType::Main, "hide", argument));
}

void DesktopTab::startCloseWait(Ending ending) {
  // Each wait starts from zero, and assigning a new timer replaces the one from an earlier close.
  closeCheckCount_ = 0;
  closeCheckTimer_ = std::make_unique<engine::PeriodicTimer>(this, kCloseCheckPeriod, [this, ending] {
    engine::spawn(closeCheckTick(++closeCheckCount_, ending));
  });
}

// The count comes in as a parameter, so a tick that is still waiting for its answer keeps its own
// number when the next one raises closeCheckCount_.
QCoro::Task<> DesktopTab::closeCheckTick(int count, Ending ending) {
  auto alive = engine::guard(this, window_);
  bool fullScreen = co_await alive(tabbar_widget::isFullScreen(window_, isMainWindow()));
  // Polling goes on only while the window is full screen and the limit is not reached. At the
  // limit the ending runs anyway, so a window that never reports the change is still hidden.
  if (fullScreen && count < kCloseCheckTicks) co_return;
  if (closeCheckTimer_) closeCheckTimer_->cancel();
  engine::singleShot(this, kCloseHideDelay, [this, ending] { engine::spawn((this->*ending)()); });
}

TitleBar::TitleBar(DesktopTab& frame) : frame_(frame) {}

void TitleBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  pressedAt_ = event->position().toPoint();
  dragging_ = false;
}

void TitleBar::mouseMoveEvent(QMouseEvent* event) {
  // Moves without a left press are ignored, and after the threshold is passed the drag start is
  // sent only once per press.
  if (!pressedAt_ || dragging_) return;
  // The distance adds both axes. With a threshold of 10, a move by (4, 5) gives 9 and can still
  // end as a tap, while (6, 4) gives 10 and starts the drag.
  if ((event->position().toPoint() - *pressedAt_).manhattanLength() < QApplication::startDragDistance()) return;
  dragging_ = true;
  frame_.onBarDragStart();
}

void TitleBar::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !pressedAt_) return;
  // Forgetting the press first readies the bar for the next one. A press then ends either as a
  // drag or as a tap, so dragging the bar does not count towards a double tap.
  pressedAt_.reset();
  if (dragging_) {
    dragging_ = false;
    frame_.onBarDragEnd();
  } else {
    frame_.onBarTap();
  }
}

}  // namespace desktop

namespace common {

// The first tab counts as the home page. Without a tab controller the answer is false.
bool isInHomePage(engine::Engine& window) {
  auto controller = common::windowTabController(window);
  return controller && controller->state.get().selected == 0;
}

}  // namespace common
