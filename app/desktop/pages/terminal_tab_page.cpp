/*
 * Runs the tabs of a terminal window, where a tab's key (peer id, "_", terminal id) links the tab
 * to its peer and its remote terminal. Tabs after the first copy the connect arguments of an open
 * tab of the same peer, so addTabForPeer() does nothing for a peer without one. closeTab() and
 * closeAllTabs() both leave the choice between keeping and ending a remote terminal to
 * keepOrCloseTerminal(), and start it before the tab leaves the controller. closingKeys_ and
 * windowClosing_ are the state that overlapping closes share: the first stops a tab being closed
 * twice, the second makes late closes follow the window's rule.
 */
#include "desktop/pages/terminal_tab_page.h"

#include <QApplication>
#include <QDebug>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <chrono>

#include "common/common.h"
#include "common/toast.h"
#include "common/theme.h"
#include "common/widgets/action_icon.h"
#include "common/widgets/dialog/conn_end_audit_dialog.h"
#include "common/window_position.h"
#include "desktop/pages/session_page_args.h"
#include "desktop/pages/session_tabs_frame.h"
#include "common/widgets/dialog/close_confirm_dialog.h"
#include "desktop/widgets/desktop_tab.h"
#include "desktop/widgets/empty_window_close.h"
#include "desktop/widgets/material_mod_popup_menu.h"
#include "desktop/widgets/popup_menu.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/ui_tasks.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "models/terminal_connection_manager.h"
#include "models/terminal_model.h"
#include "utils/inter_window.h"
#include "utils/multi_window_manager.h"
#include "utils/timed_wait.h"
#include "utils/window_manager.h"

namespace desktop {

using engine::EncodableValue;
using models::TerminalConnectionManager;
using namespace std::chrono_literals;

namespace {

// Without noquote(), QDebug would print the QString in quotes and escape its special characters.
void log(const std::string& text) { qInfo().noquote() << QString::fromStdString(text); }

// The peer part of a key: up to its last "_", found at an index of at least 1.
std::optional<std::string> peerOfKey(const std::string& key) {
  // Searching from the end lets a peer id contain "_" itself: "ab_12_3" gives "ab_12". "_3" gives
  // none, as its peer part would be empty.
  const size_t at = key.rfind('_');
  if (at == std::string::npos || at == 0) return std::nullopt;
  return key.substr(0, at);
}

// ">_" in a rounded box, filled or outlined.
QIcon terminalIcon(bool filled) {
  QPixmap picture(32, 32);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor colour(0x80, 0x80, 0x80);
  painter.setPen(QPen(colour, 2.5));
  if (filled) painter.setBrush(colour);
  painter.drawRoundedRect(QRectF(3, 5, 26, 22), 4, 4);
  painter.setPen(QPen(colour, 2.5));
  // Cut out of the filled box, so the glyph stays when the bar tints the icon.
  if (filled) painter.setCompositionMode(QPainter::CompositionMode_Clear);
  painter.drawPolyline(QPolygonF({QPointF(9, 12), QPointF(13, 16), QPointF(9, 20)}));
  painter.drawLine(QPointF(15, 21), QPointF(22, 21));
  // The painter has to let go of the pixmap before the icon takes its copy.
  painter.end();
  return QIcon(picture);
}

}  // namespace

std::optional<std::pair<std::string, int64_t>> parseTerminalTabKey(const std::string& key) {
  const std::optional<std::string> peer = peerOfKey(key);
  if (!peer) {
    log("[TerminalTabPage] Invalid tabKey format: " + key);
    return std::nullopt;
  }
  const std::string rest = key.substr(peer->size() + 1);
  int64_t id = 0;
  // from_chars neither skips blanks nor takes a "+", and it reports a number too large for 64 bits
  // as an error. It does stop quietly at the first character that is no digit, so the end is
  // checked too: "peer_12x" stops at "x" and is refused, as is "peer_" with nothing after the "_".
  auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), id);
  if (rest.empty() || error != std::errc() || end != rest.data() + rest.size()) {
    log("[TerminalTabPage] Invalid terminalId in tabKey: " + key);
    return std::nullopt;
  }
  return std::make_pair(*peer, id);
}

TerminalTabPage::TerminalTabPage(engine::Engine& window, nlohmann::json params)
    : window_(window), params_(std::move(params)) {
  setObjectName("terminalTabPage");
  windowId_ = params_.value("windowId", int64_t(0));
  controller_ = makeWindowTabController(window_, common::DesktopTabType::terminal);
  // The callbacks are in place before the first addTab() below, so the controller can already
  // report that tab to them. They capture this, which is why the destructor clears them.
  controller_->onSelected = [this](const std::string& key) {
    engine::spawn(utils::WindowManager(window_, windowId_).setTitle(common::getWindowNameWithId(window_, key, std::nullopt)));
  };
  controller_->onRemoved = [this](int64_t, const std::string&) {
    // Removing the last tab closes the window as well; while other tabs remain, nothing more
    // happens here.
    if (controller_->length() == 0) engine::spawn(closeEmptyWindow(window_, windowId_, controller_));
  };
  controller_->onCloseWindow = [this]() -> QCoro::Task<> { return closeWindowFromConnection(); };

  TerminalPageArgs first;
  first.id = params_.value("id", "");
  // The first tab always opens: a value of a wrong type counts as not given.
  first.password = lenientOptionalOf<std::string>(params_, "password");
  first.isSharedPassword = lenientOptionalOf<bool>(params_, "isSharedPassword");
  first.forceRelay = lenientOptionalOf<bool>(params_, "forceRelay");
  first.connToken = lenientOptionalOf<std::string>(params_, "connToken");
  // The first tab gets terminal id 1 and leaves the counter at 2.
  first.terminalId = nextTerminalId_++;
  addTab(std::move(first));

  // A filter on the application sees the events of other windows too, so eventFilter() has to sort
  // out those of this one.
  qApp->installEventFilter(this);
  utils::setInterWindowHandler(window_, this, [this](std::string method, EncodableValue argument, int64_t from) {
    return handleCall(std::move(method), std::move(argument), from);
  });
  restoreWindowPositionLater(this, window_, consts::WindowType::Terminal, windowId_, std::nullopt, std::nullopt);

  DesktopTabOptions options;
  options.selectedBorderColor = kSelectedBorderColor;
  options.tail = new common::ActionIcon(window_, {.message = "New tab", .icon = common::Glyph::add, .onTap = [this] { addTabForCurrentPeer(); }});
  options.tabMenuBuilder = [this](const std::string& key, std::function<void()> close) {
    return tabMenu(key, std::move(close));
  };
  frame_ = fillWithTabFrame(this, window_, controller_, std::move(options), [this] { return handleWindowCloseButton(); });
}

TerminalTabPage::~TerminalTabPage() {
  qApp->removeEventFilter(this);
  // The controller is shared and may outlive this page, for instance in a running
  // closeEmptyWindow(), so no callback may keep the dead pointer.
  controller_->onSelected = nullptr;
  controller_->onRemoved = nullptr;
  controller_->onCloseWindow = nullptr;
}

TerminalPage* TerminalTabPage::page(const std::string& key) const {
  // Null when the controller's widget for the key is not a TerminalPage, so callers must check the
  // result.
  return dynamic_cast<TerminalPage*>(controller_->widget(key));
}

void TerminalTabPage::addTab(TerminalPageArgs args) {
  common::TabInfo tab;
  // Key and label are made first, because args is moved into the page further down. For terminal 2
  // the label is the alias, or else the peer id, followed by " #2".
  tab.key = terminalTabKey(args.id, args.terminalId);
  const std::string alias = models::platformFFI(window_).ffiBind().mainGetPeerOptionSync(args.id, "alias");
  tab.label = (alias.empty() ? args.id : alias) + " #" + std::to_string(args.terminalId);
  tab.selectedIcon = terminalIcon(true);
  tab.unselectedIcon = terminalIcon(false);
  tab.closable = true;
  QPointer<TerminalTabPage> self(this);
  const std::string key = tab.key;
  // The closure holds its own copy of the key and a QPointer, so a close that arrives after this
  // page is gone does nothing.
  tab.onClose = [self, key] {
    if (self) engine::spawn(self->closeTab(key));
  };
  tab.page = new TerminalPage(window_, std::move(args), controller_);
  controller_->add(std::move(tab));
}

void TerminalTabPage::addTabForCurrentPeer() {
  const common::DesktopTabState& state = controller_->state.get();
  // The selection is tested for being negative before the cast, which would turn -1 into a huge
  // index.
  if (state.selected < 0 || static_cast<size_t>(state.selected) >= state.tabs.size()) return;
  if (auto parsed = parseTerminalTabKey(state.tabs[static_cast<size_t>(state.selected)].key)) {
    addTabForPeer(parsed->first);
  }
}

void TerminalTabPage::addTabForPeer(const std::string& peerId, std::optional<int64_t> terminalId) {
  TerminalPage* seed = nullptr;
  // Any tab of the peer would do as the source of the arguments; the first one found is taken.
  for (const common::TabInfo& tab : controller_->state.get().tabs) {
    if (peerOfKey(tab.key) == peerId) {
      seed = page(tab.key);
      break;
    }
  }
  if (!seed) return;
  // This is a copy, so password, token and relay choice carry over while the terminal id below
  // changes for the new tab only.
  TerminalPageArgs args = seed->args();
  if (terminalId) {
    args.terminalId = *terminalId;
    // Keeps later new tabs clear of restored ids: with the counter at 2, restoring terminal 5
    // moves it to 6, while restoring terminal 1 leaves it at 2.
    nextTerminalId_ = std::max(nextTerminalId_, *terminalId + 1);
  } else {
    args.terminalId = nextTerminalId_++;
  }
  addTab(std::move(args));
}

int TerminalTabPage::peerTabCount(const std::string& peerId) const {
  int count = 0;
  for (const common::TabInfo& tab : controller_->state.get().tabs) {
    const std::optional<std::string> peer = peerOfKey(tab.key);
    // A key that does not parse gives an empty optional, which equals no peer id, so such a tab is
    // not counted.
    if (peer == peerId) ++count;
  }
  return count;
}

// Ends the remote terminal of a key or leaves it running. Without the persistent option it is
// ended in every case. With it, persistAll keeps it, and otherwise the tab count decides: at 2 the
// terminal is ended, at 1 it is kept, so that one is left to come back to. An unparsable key, a
// missing session or a missing model ends the call with nothing done.
QCoro::Task<> TerminalTabPage::keepOrCloseTerminal(std::string key, std::optional<int> tabCount, bool persistAll) {
  // A tab whose close began before the window's own close follows the window's rule from here on.
  if (windowClosing_) persistAll = true;
  const auto parsed = parseTerminalTabKey(key);
  if (!parsed) co_return;
  const auto& [peerId, terminalId] = *parsed;
  std::shared_ptr<models::FFI> session = TerminalConnectionManager::getExistingConnection(window_, peerId);
  if (!session) co_return;
  const bool persistent =
      models::platformFFI(window_).ffiBind().sessionGetToggleOptionSync(session->sessionId, "terminal-persistent");
  if (persistent) {
    if (persistAll) co_return;
    // The caller's count wins when given; otherwise the tabs are counted now, which is too late if
    // some have already been removed.
    if (tabCount.value_or(peerTabCount(peerId)) <= 1) co_return;
  }
  auto it = session->terminalModels.find(terminalId);
  if (it == session->terminalModels.end()) co_return;
  // This reference keeps the model alive across the wait, even when its page is deleted meanwhile.
  std::shared_ptr<models::TerminalModel> model = it->second;
  co_await model->closeTerminal();
}

// Closes one tab: asks first, then settles the remote terminal, then removes the tab. The key is
// taken by value because the coroutine goes on after its caller has returned and its tab may have
// gone.
QCoro::Task<> TerminalTabPage::closeTab(std::string key) {
  // A second click while the dialog or the cleanup is still pending is dropped here.
  if (closingKeys_.count(key)) co_return;
  closingKeys_.insert(key);
  auto alive = engine::guard(this, window_);
  try {
    const auto parsed = parseTerminalTabKey(key);
    // Counted before the first wait, since other tabs may come or go while the dialog is open.
    // This tab is still included, so 1 means it is the peer's last.
    const std::optional<int> count = parsed ? std::optional<int>(peerTabCount(parsed->first)) : std::nullopt;
    const bool cancelled = co_await alive(dialog::desktopTryShowTabAuditDialogCloseCancelled(key, controller_));
    if (cancelled) {
      // The tab stays open, so its key is released and a later close can ask again.
      closingKeys_.erase(key);
      co_return;
    }
    // The inner try keeps a failed cleanup from blocking the close: the error is logged and the
    // tab still goes.
    try {
      co_await alive(keepOrCloseTerminal(key, count, false));
    } catch (const std::exception& error) {
      log("[TerminalTabPage] Session cleanup failed for " + key + ": " + error.what());
    }
    controller_->closeBy(key);
  } catch (const std::exception& error) {
    log("[TerminalTabPage] Error closing tab " + key + ": " + error.what());
  }
  closingKeys_.erase(key);
}

QCoro::Task<> TerminalTabPage::closeAllTabs() {
  // Not set back in this class: once a window-wide close has begun, each later cleanup counts as
  // part of it.
  windowClosing_ = true;
  // The keys are copied first because clear() empties the list they come from.
  std::vector<std::string> keys;
  for (const common::TabInfo& tab : controller_->state.get().tabs) keys.push_back(tab.key);
  // The sessions' models must outlive the cleanup: the pages go with the clear.
  std::vector<QCoro::Task<>> cleanups;
  for (const std::string& key : keys) {
    // closeTab() is already handling this one and does its own cleanup.
    if (closingKeys_.count(key)) continue;
    // A QCoro task starts running when it is called, so each cleanup has found its session and
    // model and holds them by the time clear() runs. The lambda captures nothing and takes
    // parameters instead: those live in the coroutine, while captures would die with the temporary
    // lambda.
    cleanups.push_back([](TerminalTabPage* self, std::string key) -> QCoro::Task<> {
      try {
        co_await self->keepOrCloseTerminal(key, std::nullopt, true);
      } catch (const std::exception& error) {
        log("[TerminalTabPage] Session cleanup failed for " + key + ": " + error.what());
      }
    }(this, key));
  }
  // The tabs vanish at once; only the remote cleanup is waited for below.
  controller_->clear();
  if (cleanups.empty()) co_return;
  auto alive = engine::guard(this, window_);
  auto all = [](std::vector<QCoro::Task<>> tasks) -> QCoro::Task<> {
    // Waiting one by one costs no extra time, as the tasks are already running: three closes of
    // one second each take about one second together.
    for (auto& task : tasks) co_await std::move(task);
  };
  try {
    // One limit of 4 seconds covers the whole batch, so an unresponsive peer cannot hold the
    // window open. Other errors were already caught inside each cleanup.
    co_await alive(utils::withTimeout(all(std::move(cleanups)), 4s, "batch close"));
  } catch (const utils::TimedOut&) {
    log("[TerminalTabPage] Session cleanup timed out for batch close");
  }
}

QCoro::Task<> TerminalTabPage::closeWindowFromConnection() {
  auto alive = engine::guard(this, window_);
  // The cleanup has to finish or time out before the window is closed.
  co_await alive(closeAllTabs());
  co_await alive(closeEmptyWindow(window_, windowId_, controller_));
}

QCoro::Task<bool> TerminalTabPage::handleWindowCloseButton() {
  auto alive = engine::guard(this, window_);
  const int64_t count = controller_->length();
  // A single tab gets the same audit dialog as closing that tab alone, and cancelling it keeps the
  // window. No tabs means no question; several tabs get one confirmation for all, if the option
  // asks for it.
  if (count == 1) {
    const std::string key = controller_->state.get().tabs.front().key;
    const bool cancelled = co_await alive(dialog::desktopTryShowTabAuditDialogCloseCancelled(key, controller_));
    if (cancelled) co_return false;
  }
  if (count <= 1) {
    co_await alive(closeAllTabs());
    co_return true;
  }
  const std::string option = models::platformFFI(window_).ffiBind().mainGetLocalOption(dialog::kConfirmClosingTabs);
  bool yes = true;
  if (common::option2bool(window_, dialog::kConfirmClosingTabs, option)) {
    yes = co_await alive(dialog::closeConfirmDialog(window_));
  }
  // The answer is given only after the cleanup, so the caller may wait up to its 4 seconds.
  if (yes) co_await alive(closeAllTabs());
  co_return yes;
}

// Opens tabs for the listed terminals that have none yet. With terminal 1 open and the list [3, 1,
// 2], it opens 2, waits 300 ms and opens 3.
QCoro::Task<> TerminalTabPage::restoreSessions(std::string arguments) {
  auto alive = engine::guard(this, window_);
  nlohmann::json args;
  try {
    args = nlohmann::json::parse(arguments);
    if (!args.is_object()) throw std::invalid_argument("not an object");
  } catch (const std::exception& error) {
    log(std::string("Error parsing JSON arguments in _restoreSessions: ") + error.what());
    co_return;
  }
  std::vector<int64_t> ids;
  if (auto list = args.find("persistent_sessions"); list != args.end() && list->is_array()) {
    for (const nlohmann::json& entry : *list) {
      // Entries that are not integers are skipped without stopping the rest.
      if (entry.is_number_integer()) ids.push_back(entry.get<int64_t>());
    }
  }
  std::sort(ids.begin(), ids.end());
  std::string peer = args.value("peer_id", "");
  // Without a peer id in the arguments, the peer of the selected tab is meant.
  if (peer.empty()) {
    const common::DesktopTabState& state = controller_->state.get();
    if (state.selected < 0 || static_cast<size_t>(state.selected) >= state.tabs.size()) {
      log("[TerminalTabPage] Skip restore: no selected tab");
      co_return;
    }
    const auto parsed = parseTerminalTabKey(state.tabs[static_cast<size_t>(state.selected)].key);
    if (!parsed) co_return;
    peer = parsed->first;
  }
  std::set<int64_t> existing;
  for (const common::TabInfo& tab : controller_->state.get().tabs) {
    if (peerOfKey(tab.key) != peer) continue;
    if (const auto parsed = parseTerminalTabKey(tab.key)) existing.insert(parsed->second);
  }
  // addTabForPeer() needs an open tab to copy from, so without one the whole restore would do
  // nothing.
  if (existing.empty()) {
    log("[TerminalTabPage] Skip restore: no seed tab for peer " + peer);
    co_return;
  }
  bool first = true;
  for (int64_t id : ids) {
    if (existing.count(id)) continue;
    // The pause falls only between two new tabs, not before the first or for ids that are skipped.
    if (!first) co_await alive(engine::delay(300ms));
    first = false;
    // Recording the id also drops a duplicate later in the list.
    existing.insert(id);
    addTabForPeer(peer, id);
  }
}

QCoro::Task<EncodableValue> TerminalTabPage::handleCall(std::string method, EncodableValue argument,
                                                       int64_t fromWindowId) {
  // A string argument is used as it is, anything else as its JSON text. restoreSessions() parses
  // this text, while "active_session" compares it with a bare peer id.
  const std::string text = argument.asString() ? *argument.asString() : utils::fromArgument(argument).dump();
  log("[Remote Terminal] call " + method + " with args " + text + " from window " + std::to_string(fromWindowId));
  auto alive = engine::guard(this, window_);
  if (method == "restore_terminal_sessions") {
    co_await alive(restoreSessions(text));
  } else if (method == "onDestroy") {
    co_await alive(closeAllTabs());
  } else if (method == "rebuild") {
    common::reloadCurrentWindow(window_);
  } else if (method == "active_session") {
    const common::DesktopTabState& state = controller_->state.get();
    // Answers true only when the selected tab belongs to the asked peer, and raises the window
    // first; a tab of that peer in the background gives false.
    if (state.selected >= 0 && static_cast<size_t>(state.selected) < state.tabs.size() &&
        peerOfKey(state.tabs[static_cast<size_t>(state.selected)].key) == text) {
      co_await alive(common::windowOnTop(window_, windowId_));
      co_return true;
    }
    co_return false;
  }
  // Reached by the calls that have no result and by unknown method names alike.
  co_return EncodableValue();
}

QWidget* TerminalTabPage::tabMenu(const std::string& key, std::function<void()> close) {
  const auto parsed = parseTerminalTabKey(key);
  // A key that does not parse still yields a widget, just an empty one, so the caller gets no
  // null.
  if (!parsed) return new QWidget;
  const std::string peer = parsed->first;
  QPointer<TerminalTabPage> self(this);
  engine::Engine* w = &window_;
  auto newTab = std::make_shared<popup_menu::MenuEntryButton>(
      [w](const popup_menu::TextStyle& style) {
        auto label = new QLabel(QString::fromStdString(common::translate(*w, "New tab")));
        label->setStyleSheet(style.css());
        return label;
      },
      [self, w, peer] {
        if (self) self->addTabForPeer(peer);
        common::clearToasts(*w);
      });
  newTab->dismissOnClicked = true;
  // The session is looked up again at each use, so an open menu neither keeps it alive nor works
  // on one that has gone.
  auto sessionOf = [w, peer] { return w->registry().find<models::FFI>(TerminalConnectionManager::registryTag(peer)); };
  auto persistent = popup_menu::MenuEntrySwitch::make(
      popup_menu::SwitchType::scheckbox, common::translate(window_, "Keep terminal sessions on disconnect"),
      [w, sessionOf]() -> QCoro::Task<bool> {
        std::shared_ptr<models::FFI> session = sessionOf();
        co_return session &&
            models::platformFFI(*w).ffiBind().sessionGetToggleOptionSync(session->sessionId, "terminal-persistent");
      },
      [w, sessionOf](bool) -> QCoro::Task<> {
        std::shared_ptr<models::FFI> session = sessionOf();
        if (!session) co_return;
        auto alive = engine::guard(*w);
        co_await alive(models::platformFFI(*w).ffiBind().sessionToggleOption(session->sessionId, "terminal-persistent"));
      });
  popup_menu::MenuEntries entries = {newTab, std::make_shared<popup_menu::MenuEntryDivider>(), persistent};
  return new material_mod_popup_menu::MenuBody(popup_menu::buildItems(entries, this), std::move(close));
}

bool TerminalTabPage::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  // The window object that Qt hands a key to first is no QWidget and passes through; the key is
  // handled when it reaches a widget of this window.
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || widget->window() != window()) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  // True swallows the key, so the terminal does not see a shortcut that was used here.
  return handleKey(key->key(), key->modifiers());
}

bool TerminalTabPage::handleKey(int key, Qt::KeyboardModifiers modifiers) {
  const bool command = modifiers & Qt::ControlModifier;
  const bool shift = modifiers & Qt::ShiftModifier;
  const bool option = modifiers & Qt::AltModifier;
  const common::DesktopTabState& state = controller_->state.get();
  const int64_t count = controller_->length();
  if (command && !shift && key == Qt::Key_T) {
    addTabForCurrentPeer();
    return true;
  }
  // With a single tab the key is not taken and goes on to the terminal, where shells commonly use
  // Ctrl+W to erase a word.
  if (command && !shift && key == Qt::Key_W && count > 1) {
    if (state.selected >= 0 && state.selected < count) {
      engine::spawn(closeTab(state.tabs[static_cast<size_t>(state.selected)].key));
    }
    return true;
  }
  if (option && !command && key == Qt::Key_Left) {
    // At the first tab there is nowhere to go, yet the key is still swallowed; the same holds for
    // the right arrow at the last tab.
    if (state.selected > 0) controller_->jumpTo(state.selected - 1);
    return true;
  }
  if (option && !command && key == Qt::Key_Right) {
    if (state.selected + 1 < count) controller_->jumpTo(state.selected + 1);
    return true;
  }
  if (command && key >= Qt::Key_1 && key <= Qt::Key_9) {
    // Ctrl+3 gives index 2. With only two tabs that is out of range, and the key goes on to the
    // terminal.
    const int64_t index = key - Qt::Key_1;
    if (index >= count) return false;
    controller_->jumpTo(index);
    return true;
  }
  return false;
}

namespace {

// The tab page outlives a rebuild of the window, as the remote window's does.
struct TerminalScreen {
  // Turns null by itself when the page is deleted, and the next call then builds a new one.
  QPointer<TerminalTabPage> page;
};

}  // namespace

// Gives each build of the window a fresh holder around the same page; params count only when the
// page is created. The layout makes the page a child of the holder, so it survives a rebuild only
// if it moves to the new holder before the old one is deleted.
QWidget* desktopTerminalScreen(engine::Engine& window, const nlohmann::json& params) {
  TerminalScreen& screen = window.global<TerminalScreen>();
  if (!screen.page) screen.page = new TerminalTabPage(window, params);
  auto holder = new QWidget;
  auto layout = new QVBoxLayout(holder);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(screen.page);
  // Changing a widget's parent hides it, so a reused page has to be shown again.
  screen.page->show();
  return holder;
}

}  // namespace desktop
