/*
 * Adds, selects and removes a window's tabs, and schedules deletion of the page widgets of tabs
 * that go. Selection runs through jumpTo, which stores the index at once, may call onSelected
 * before it returns, and moves the attached page area and strip 100 ms later. Key lookups give -1
 * for an unknown key, which jumpTo and remove both ignore. Changes to the tabs and the selection
 * go through state.update, so watching views hear of them.
 */
#include "common/desktop_tab_controller.h"

#include <QDebug>
#include <exception>

#include "engine/engine.h"
#include "engine/ui_tasks.h"
#include "models/platform_model.h"

namespace common {
namespace {

void dropPage(QWidget* page) {
  // Deferred to the event loop, because the call that drops a page may have come from inside that
  // page.
  if (page) page->deleteLater();
}

}  // namespace

DesktopTabController::DesktopTabController(engine::Engine& window, DesktopTabType type)
    : tabType(type), window_(window) {}

DesktopTabController::~DesktopTabController() {
  for (auto& tab : state.get().tabs) dropPage(tab.page);
}

int64_t DesktopTabController::indexOf(const std::string& key) const {
  const auto& tabs = state.get().tabs;
  for (size_t i = 0; i < tabs.size(); ++i) {
    if (tabs[i].key == key) return static_cast<int64_t>(i);
  }
  return -1;
}

void DesktopTabController::add(TabInfo tab) {
  int64_t index = indexOf(tab.key);
  if (index < 0) {
    state.update([&](DesktopTabState& s) {
      s.tabs.push_back(std::move(tab));
      s.scrollController->setItemCount(static_cast<int>(s.tabs.size()));
    });
    index = length() - 1;
  } else {
    // The controller takes over the page with the call, so when the key is already there the page
    // passed in is deleted.
    dropPage(tab.page);
  }
  try {
    // False keeps onSelected quiet on an add, unless reportsEverySelection overrides it. If the
    // callback throws, the tab stays added and selected.
    jumpTo(index, false);
  } catch (const std::exception& error) {
    qWarning().noquote() << "Failed to jumpTo: " + QString::fromUtf8(error.what());
  }
}

bool DesktopTabController::reportsEverySelection() const {
  auto& core = models::platformFFI(window_).ffiBind();
  return core.isIncomingOnly() || core.isOutgoingOnly();
}

bool DesktopTabController::jumpTo(int64_t index, bool callOnSelected) {
  if (index < 0) return false;
  state.update([&](DesktopTabState& s) { s.selected = index; });
  // The index is fixed now but the tabs are read when the timer fires. Tabs may have gone in
  // between, so the strip's bound is checked against the list as it is then.
  engine::singleShot(&timers_, std::chrono::milliseconds(100), [this, index] {
    const DesktopTabState& current = state.get();
    if (current.pageController->attached()) current.pageController->jumpToPage(static_cast<int>(index));
    current.scrollController->setItemCount(static_cast<int>(current.tabs.size()));
    if (current.scrollController->attached() && index < static_cast<int64_t>(current.tabs.size())) {
      current.scrollController->scrollToIndex(static_cast<int>(index));
    }
  });
  if (onSelected && index < length() && (callOnSelected || reportsEverySelection())) {
    onSelected(state.get().tabs[static_cast<size_t>(index)].key);
  }
  return true;
}

bool DesktopTabController::jumpToByKey(const std::string& key) { return jumpTo(indexOf(key), true); }

bool DesktopTabController::jumpToByKeyAndDisplay(const std::string& key, int display, bool isCamera) {
  const auto& tabs = state.get().tabs;
  for (size_t i = 0; i < tabs.size(); ++i) {
    if (tabs[i].key != key) continue;
    // The cast gives null for a page that is gone or shows no session display, and such a tab is
    // passed over.
    auto page = dynamic_cast<DisplaySessionPage*>(tabs[i].page.data());
    if (page && page->isCameraPage() == isCamera && page->currentDisplay() == display) {
      return jumpTo(static_cast<int64_t>(i), true);
    }
  }
  return false;
}

void DesktopTabController::closeBy(const std::optional<std::string>& key) {
  if (!key) {
    if (state.get().selected >= length()) return;
    remove(state.get().selected);
    return;
  }
  remove(indexOf(*key));
}

void DesktopTabController::remove(int64_t index) {
  int64_t n = length();
  int64_t s = state.get().selected;
  if (index < 0 || index > n - 1) return;
  // A copy, since the erase destroys the element while its page and key are still needed below.
  TabInfo removed = state.get().tabs[static_cast<size_t>(index)];
  // Removing the last tab, or one before the selection, moves the selection down by one but not
  // below 0; other removals select 0. With 4 tabs and tab 2 selected, removing tab 0 gives 1 and
  // removing tab 2 gives 0.
  int64_t next = (index == n - 1 || index < s) ? std::max<int64_t>(s - 1, 0) : 0;
  state.update([&](DesktopTabState& st) {
    st.tabs.erase(st.tabs.begin() + index);
    st.scrollController->setItemCount(static_cast<int>(n - 1));
  });
  dropPage(removed.page);
  // When the only tab was removed, this stores 0 for an empty list and onSelected is not called,
  // as there is no key to report.
  jumpTo(next, true);
  if (onRemoved) onRemoved(index, removed.key);
}

void DesktopTabController::clear() {
  std::vector<TabInfo> tabs;
  // Swapping the tabs out first lets watchers see the empty list before the pages are dropped.
  state.update([&](DesktopTabState& s) { tabs.swap(s.tabs); });
  for (auto& tab : tabs) dropPage(tab.page);
}

QWidget* DesktopTabController::widget(const std::string& key) const {
  int64_t index = indexOf(key);
  return index < 0 ? nullptr : state.get().tabs[static_cast<size_t>(index)].page;
}

std::shared_ptr<DesktopTabController> makeWindowTabController(engine::Engine& window, DesktopTabType tabType) {
  return window.registry().put(std::make_shared<DesktopTabController>(window, tabType));
}

std::shared_ptr<DesktopTabController> windowTabController(engine::Engine& window) {
  return window.registry().find<DesktopTabController>();
}

}  // namespace common
