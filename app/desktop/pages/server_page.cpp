/*
 * Shows the incoming connections as tabs and ends the process when their window closes. The root
 * page gives each tab its client's card before the tab view hears of the tab, then sets up the
 * manager view that draws the tabs or the waiting screen. Both work on the server model and its
 * tab controller, reached through the window's engine, so cards, badges and the side page follow
 * the same client list. Selecting a tab switches the chat, the title and the file log to its
 * client. Removing the last tab asks the window manager to close, and the close listener then ends
 * the connections.
 */
#include "desktop/pages/server_page.h"

#include <QApplication>
#include <QDateTime>
#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QAbstractButton>
#include <QPainter>
#include <QVBoxLayout>

#include "common/common.h"
#include "models/global_ffi.h"
#include "common/view_helpers.h"
#include "common/widgets/chat_page.h"
#include "common/widgets/title_bar_glyphs.h"
#include "desktop/pages/cm_control_panel.h"
#include "desktop/pages/cm_header.h"
#include "desktop/pages/file_transfer_log_page.h"
#include "common/widgets/dialog/close_confirm_dialog.h"
#include "desktop/widgets/desktop_tab.h"
#include "desktop/widgets/title_bar_window.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/reactive_view.h"
#include "engine/ui_tasks.h"
#include "generated_bridge/kestrio_impl.h"
#include "models/chat_model.h"
#include "models/cm_file_model.h"
#include "models/ffi_model.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "models/server_model.h"
#include "utils/multi_window_manager.h"
#include "utils/platform_channel.h"
#include "utils/window_manager.h"

namespace server_page {
namespace {

constexpr int kNominalWidth = 300;
constexpr int kWideWidth = 700;
constexpr int kAllowedSqueeze = 50;
constexpr int64_t kClickGuardMs = 120;

using models::core;

// The action runs only while its window lives: the window may end while the guard waits.
QCoro::Task<> runAfterClickGuard(engine::Engine& window, int connId, std::function<void()> action) {
  auto alive = engine::guard(window);
  // Taken before the first wait, so the time spent waiting below does not make the click look
  // later than it was.
  const int64_t clickedAt = QDateTime::currentMSecsSinceEpoch();
  co_await alive(core(window).cmCheckClickTime(connId));
  // The remote click time is read only after this delay, so one recorded in the meantime still
  // counts.
  co_await alive(engine::delay(std::chrono::milliseconds(kClickGuardMs)));
  const double remoteClick = co_await alive(core(window).cmGetClickTime());
  // With a click at 10000, a remote click at 9900 gives 100 and the action is dropped, while one
  // at 9800 gives 200 and it runs. A remote click later than this one gives a negative difference,
  // which drops the action too.
  if (static_cast<double>(clickedAt) - remoteClick > kClickGuardMs) action();
}

}  // namespace

// Near its two nominal widths the window takes small shortfalls out of the card: 290 gives a card
// of 290 and no side page, 680 gives a card of 280 and a side page of 400. A shortfall above 50 or
// a surplus leaves the card at 300, so 500 splits into 300 and 200, and 800 into 300 and 500. At
// 240 the card is still 300, wider than the window.
PageWidths pageWidths(int width) {
  int d = width > kNominalWidth ? kWideWidth - width : kNominalWidth - width;
  if (d < 0 || d > kAllowedSqueeze) d = 0;
  const int card = kNominalWidth - d;
  if (width <= kNominalWidth) return {card, std::nullopt};
  return {card, width - card};
}

QCoro::Task<> closeWindow(engine::Engine& window) {
  // This is only the request. The connections are ended in DesktopServerPage::onWindowClose.
  engine::MethodReply reply = co_await utils::WindowManager(window).call("close");
  (void)reply;
}

bool allowRemoteCMModification(engine::Engine& window) {
  const std::string key = "allow-remote-cm-modification";
  return common::option2bool(window, key, core(window).mainGetLocalOption(key));
}

// The action may run before this returns, at least 120 ms later, or not at all. Callers must not
// count on its effect after the call, and what it captures must stay valid during the wait.
void checkClickTime(engine::Engine& window, int connId, std::function<void()> action) {
  if (allowRemoteCMModification(window)) {
    action();
    return;
  }
  engine::spawn(runAfterClickGuard(window, connId, std::move(action)));
}

QWidget* buildConnectionCard(engine::Engine& window, models::ServerModel& model,
                             const std::shared_ptr<models::Client>& client) {
  engine::Engine* w = &window;
  models::ServerModel* m = &model;
  auto card = new engine::ReactiveView([w, m, client](engine::ViewBuilder& ui) {
    // The result is not needed here; the call ties this view to the model, so that a model change
    // builds the card again.
    m->watched();
    ui.column(client->id, [&] {
      ui.make("header", [&] { return new desktop::CmHeader(*w, *m, client); });
      const models::ClientType type = client->type();
      // The permission board is for live sessions of the other types only. When such a client
      // disconnects, the next build leaves the board out but keeps the header and the control
      // panel.
      const bool board = !client->disconnected && type != models::ClientType::file &&
                         type != models::ClientType::portForward && type != models::ClientType::terminal;
      if (board) ui.make("board", [&] { return new desktop::PrivilegeBoard(*w, client); });
      ui.make("panel", [&] { return new desktop::CmControlPanel(*w, *m, client); });
    });
  });
  // A card whose tab was dropped waits for its deletion; it must not build again once its model or its
  // window is gone (a task may still hold the model).
  QObject::connect(model.lifetime(), &QObject::destroyed, card, [card] { delete card; });
  // Model and window may end in either order. The card is the context object of both connections,
  // so deleting it through one removes the other and it is not deleted twice.
  QObject::connect(&window, &QObject::destroyed, card, [card] { delete card; });
  return card;
}

}  // namespace server_page

namespace desktop {
namespace {

constexpr int kCloseGlyphSize = 18;

// The side page on the left and the card column on the right, sized by the page-width rule.
class CmPageRow : public QWidget {
 public:
  // The row becomes the parent of both widgets and so owns them. It has no layout: resizeEvent
  // places them by hand.
  CmPageRow(QWidget* side, QWidget* cards) : side_(side), cards_(cards) {
    setObjectName("cmPageRow");
    side_->setParent(this);
    cards_->setParent(this);
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const server_page::PageWidths widths = server_page::pageWidths(width());
    // At 300 or less there is no side width, so the side page is hidden and the card starts at 0.
    // At 680 the side page covers 0 to 400 and the card the remaining 280.
    side_->setVisible(widths.side.has_value());
    if (widths.side) side_->setGeometry(0, 0, *widths.side, height());
    cards_->setGeometry(widths.side.value_or(0), 0, widths.card, height());
  }

 private:
  QWidget* side_;
  QWidget* cards_;
};

// Any pointer press or move over the tab view cancels the pending minimise of the window. It watches the
// application's events, so the cards and pages made after the tab view count as well.
class HiddenTimerCanceller : public QObject {
 public:
  // The tab view is the parent, so the filter goes with it, and Qt then drops it from the
  // application.
  HiddenTimerCanceller(engine::Engine& window, QWidget* tabs) : QObject(tabs), window_(window), tabs_(tabs) {
    tabs->setMouseTracking(true);  // moves without a button reach the view when its children do not track
    qApp->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const auto type = event->type();
    // An application filter sees the events of every object in this thread, so the cheap type test
    // comes before the cast and the ancestor search.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::HoverMove) return false;
    // Events also arrive for objects that are not widgets, such as the native window's QWindow.
    // The cast turns those into null and they are passed on.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || (widget != tabs_ && !tabs_->isAncestorOf(widget))) return false;
    auto& model = *models::globalFFI(window_).serverModel;
    if (model.cmHiddenTimer) {
      model.cmHiddenTimer.reset();
      qDebug("CM hidden timer has been canceled");
    }
    // False even after a cancel: the press or move must still reach the widget under the pointer.
    return false;
  }

 private:
  engine::Engine& window_;
  QWidget* tabs_;
};

// The empty window's drag area: a pan that starts on it moves the window.
class WindowDragArea : public QWidget {
 public:
  explicit WindowDragArea(engine::Engine& window) : window_(window) { setObjectName("cmDragArea"); }

 protected:
  // A press of another button clears the flag, so only a pan begun with the left button drags.
  void mousePressEvent(QMouseEvent* event) override { panning_ = event->button() == Qt::LeftButton; }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!panning_ || !(event->buttons() & Qt::LeftButton)) return;
    // Cleared before the drag starts, so the further moves of the same press do not start a second
    // one.
    panning_ = false;
    engine::spawn(tabbar_widget::startDragging(window_, true));
  }

 private:
  engine::Engine& window_;
  bool panning_ = false;
};

// The close glyph of the title bar's icon font at 18 pixels, with no hover or press colours.
class CloseGlyphButton : public QAbstractButton {
 public:
  CloseGlyphButton() {
    setObjectName("cmCloseButton");
    // The button is 28 wide, which leaves 5 pixels on each side of the 18 pixel glyph for an
    // easier click.
    setFixedSize(kCloseGlyphSize + 10, kTitleBarHeight);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QRectF box((width() - kCloseGlyphSize) / 2.0, (height() - kCloseGlyphSize) / 2.0, kCloseGlyphSize, kCloseGlyphSize);
    paintGlyph(painter, common::Glyph::close, box, palette().color(QPalette::WindowText));
  }
};

}  // namespace

DesktopServerPage::DesktopServerPage(engine::Engine& window) : window_(window) {
  models::FFI& ffi = models::globalFFI(window_);
  ffi.ffiModel->updateEventListener(ffi.sessionId, "");
  auto controller = ffi.serverModel->tabController;
  window_.registry().put(controller);
  // Heard before the tab view, so a new client's tab has its card when the view shows it.
  buildCards();
  // buildCards changes the state it listens to. That ends by itself, because the tabs just filled
  // have pages and a run that finds no new card makes no update.
  cardBuilder_ = controller->state.listen([this] { buildCards(); });
  engine::Engine* w = &window_;
  // The controller holds this callback, so a shared pointer to itself in here would keep it alive
  // for good; the weak one avoids the cycle.
  controller->onRemoved = [w, weak = std::weak_ptr<common::DesktopTabController>(controller)](int64_t, const std::string&) {
    auto c = weak.lock();
    if (c && c->length() == 0) {
      qInfo("The last client tab has gone: closing the window");
      engine::spawn(server_page::closeWindow(*w));
    }
  };
  utils::windowManagerEvents(window_).addListener(this);
  setObjectName("desktopServerPage");
  auto layout = new QVBoxLayout(this);
  // One pixel on each side keeps the content off the border drawn by the style sheet below.
  layout->setContentsMargins(1, 1, 1, 1);
  setStyleSheet("#desktopServerPage { border: 1px solid palette(mid); }");
  layout->addWidget(new ConnectionManager(window_));
}

DesktopServerPage::~DesktopServerPage() { utils::windowManagerEvents(window_).removeListener(this); }

// Tabs and clients are matched by the client id written as decimal text, so client 7 belongs to
// the tab with key "7". A tab whose client is not in the model yet stays without a page and is
// tried again at the next state change.
void DesktopServerPage::buildCards() {
  models::ServerModel& model = *models::globalFFI(window_).serverModel;
  std::vector<std::pair<size_t, QWidget*>> cards;
  const auto& tabs = model.tabController->state.get().tabs;
  for (size_t i = 0; i < tabs.size(); ++i) {
    if (tabs[i].page) continue;
    for (const auto& client : model.clients) {
      if (std::to_string(client->id) != tabs[i].key) continue;
      cards.emplace_back(i, server_page::buildConnectionCard(window_, model, client));
      break;
    }
  }
  if (cards.empty()) return;
  // The cards are collected first and stored in one update, so listeners are not called for a
  // half-filled list. The stored indexes hold because the tabs are not changed in between.
  model.tabController->state.update([&](common::DesktopTabState& state) {
    for (const auto& [index, card] : cards) state.tabs[index].page = card;
  });
}

void DesktopServerPage::onWindowClose() {
  // The engine comes in as a parameter, not a capture: a coroutine copies its parameters, while
  // captures would go with the lambda when this function returns.
  auto closing = [](engine::Engine* w) -> QCoro::Task<> {
    auto alive = engine::guard(*w);
    models::FFI& ffi = models::globalFFI(*w);
    try {
      // Both closings are started before either is waited for, since a QCoro task runs as soon as
      // it is called.
      auto all = ffi.serverModel->closeAll();
      auto session = ffi.close();
      co_await alive(std::move(all));
      co_await alive(std::move(session));
    } catch (const std::exception& error) {
      // A failure is only logged, so a connection that does not close properly cannot keep the
      // process from being ended below.
      qWarning() << "closing the connection manager failed:" << error.what();
    }
    co_await alive(utils::platformChannel(*w).terminate());
  };
  engine::spawn(closing(&window_));
}

ConnectionManager::ConnectionManager(engine::Engine& window)
    : mainPanelBlocked(std::make_shared<engine::Observable<bool>>(false)),
      sidePageBlocked(std::make_shared<engine::Observable<bool>>(false)),
      window_(window) {
  models::FFI& ffi = models::globalFFI(window_);
  auto controller = ffi.serverModel->tabController;
  // The window's controller outlives this view (a rebuild makes the next one first).
  controller->onSelected = [this, alive = engine::guard(this)](const std::string& key) {
    if (alive) onSelected(key);
  };
  ffi.chatModel->isConnManager = true;
  engine::spawn(ffi.serverModel->updateClientState());

  auto layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  engine::Engine* w = &window_;
  layout->addWidget(new engine::ReactiveView([this, w, controller](engine::ViewBuilder& ui) {
    const auto& model = models::globalFFI(*w).serverModel->watched();
    // Without clients there is no tab bar to carry the window's controls, so this branch brings
    // its own title bar.
    if (model.clients.empty()) {
      ui.make("titleBar", [&] { return buildTitleBar(); });
      auto waiting = ui.add<QLabel>("waiting");
      waiting->setText(QString::fromStdString(common::translate(*w, "Waiting")));
      waiting->setAlignment(Qt::AlignCenter);
      waiting->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
      return;
    }
    auto tabs = ui.make("tabs", [&] {
      DesktopTabOptions options;
      options.showMaximize = false;
      options.maxLabelWidth = 100;
      options.selectedBorderColor = kSelectedBorderColor;
      options.onWindowCloseButton = [this] { return handleWindowCloseButton(); };
      options.tabBuilder = [w](const std::string& key, QWidget*, QWidget* label, const common::TabThemeConf&) {
        auto row = new QWidget;
        auto line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(4);
        label->setToolTip(QString::fromStdString(key));
        line->addWidget(label);
        std::shared_ptr<models::Client> client;
        for (const auto& c : models::globalFFI(*w).serverModel->clients) {
          if (std::to_string(c->id) == key) client = c;
        }
        // The badge has a view of its own, so a new unread count redraws just the badge. The view
        // holds the client by shared pointer, and a key without a client, like a count of zero,
        // shows no badge.
        line->addWidget(new engine::ReactiveView([client](engine::ViewBuilder& ui) {
          const int unread = client ? client->unreadChatCount.get() : 0;
          if (unread <= 0) return;
          auto badge = ui.add<QLabel>("badge");
          badge->setObjectName("unreadBadge");
          badge->setText(QString::number(unread));
          badge->setStyleSheet("background: #E5484D; color: white; border-radius: 7px; padding: 0 4px; font-size: 10px;");
        }));
        return row;
      };
      options.pageViewBuilder = [this](QWidget* pages) { return buildPageRow(pages); };
      auto frame = new DesktopTab(*w, controller, std::move(options));
      // Not stored anywhere: the frame is its parent and deletes it.
      new HiddenTimerCanceller(*w, frame);
      return frame;
    });
    tabs->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  }));
}

QWidget* ConnectionManager::buildTitleBar() {
  auto bar = new QWidget;
  bar->setObjectName("cmTitleBar");
  bar->setFixedHeight(kTitleBarHeight);
  auto row = new QHBoxLayout(bar);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto icon = new QLabel;
  icon->setPixmap(common::loadIcon(30));
  icon->setContentsMargins(4, 0, 4, 0);
  row->addWidget(icon);
  // The stretch of 1 gives the drag area all the width between the icon and the close button.
  row->addWidget(new WindowDragArea(window_), 1);
  row->addSpacing(4);
  auto close = new CloseGlyphButton;
  engine::Engine* w = &window_;
  // Closes without asking, unlike the tab bar's button, because this bar shows only while there
  // are no clients.
  QObject::connect(close, &QAbstractButton::clicked, [w] { engine::spawn(server_page::closeWindow(*w)); });
  row->addWidget(close);
  return bar;
}

QWidget* ConnectionManager::buildPageRow(QWidget* cards) {
  QWidget* side = buildSidePage();
  // Read once, when the row is built: a later change of the option does not add or remove the
  // blocks of an existing row. Card and side page have separate block states, so one can be
  // blocked without the other.
  if (!server_page::allowRemoteCMModification(window_)) {
    cards->setFocusPolicy(Qt::NoFocus);
    cards = common::buildRemoteBlock(window_, mainPanelBlocked, cards, false, nullptr);
    side = common::buildRemoteBlock(window_, sidePageBlocked, side, true, nullptr);
  }
  return new CmPageRow(side, cards);
}

QWidget* ConnectionManager::buildSidePage() {
  engine::Engine* w = &window_;
  auto view = new engine::ReactiveView([w](engine::ViewBuilder& ui) {
    models::FFI& ffi = models::globalFFI(*w);
    const auto& model = ffi.serverModel->watched();
    ffi.chatModel->watched();
    const int64_t index = model.tabController->state.get().selected;
    // The tab index is used directly as an index into the clients, so both lists must keep the
    // same order. With no selection, or index 2 while there are two clients, the side page stays
    // empty.
    if (index < 0 || index >= static_cast<int64_t>(model.clients.size())) return;
    if (model.clients[index]->type() == models::ClientType::file) {
      ui.make("fileLog", [&] { return new FileTransferLogPage(*w); });
    } else {
      // The page shows the chat model's current conversation: the selected client's.
      ui.make("chat", [&] { return new widgets::ChatPage(*w, ffi.chatModel.get(), models::ChatPageType::desktopCM); });
    }
  });
  view->setObjectName("cmSidePage");
  return view;
}

void ConnectionManager::onSelected(const std::string& key) {
  int id = 0;
  try {
    size_t used = 0;
    id = std::stoi(key, &used);
    // std::stoi stops at the first character that is no digit, so "12ab" would pass as 12. It
    // reads 2 of 4 characters, and the key is refused.
    if (used != key.size()) return;
  } catch (const std::exception&) {
    // Text that is no number and a number too large for int both end here, leaving the current
    // client unchanged.
    return;
  }
  models::FFI& ffi = models::globalFFI(window_);
  std::shared_ptr<models::Client> client;
  for (const auto& c : ffi.serverModel->clients) {
    if (c->id == id) client = c;
  }
  if (!client) return;
  const models::MessageKey chatKey{client->peerId, client->id};
  ffi.chatModel->changeCurrentKey(chatKey);
  if (client->unreadChatCount.get() > 0) {
    engine::Engine* w = &window_;
    // Posted so that the count, which the tab's badge reads, changes after the selection is done
    // and not in the middle of it. The client is held by shared pointer, as it may leave the model
    // before then.
    engine::post(this, [w, client, chatKey] {
      client->unreadChatCount.set(0);
      engine::spawn(models::globalFFI(*w).chatModel->showChatPage(chatKey));
    });
  }
  engine::spawn(utils::WindowManager(window_).setTitle(common::getWindowNameWithId(window_, client->peerId, std::nullopt)));
  ffi.cmFileModel->updateCurrentClientId(client->id);
}

QCoro::Task<bool> ConnectionManager::handleWindowCloseButton() {
  // Taken out of the object before the first wait: this view may be gone when the dialog answers,
  // so nothing below touches its members.
  engine::Engine& window = window_;
  auto alive = engine::guard(window);
  auto controller = models::globalFFI(window).serverModel->tabController;
  bool close = true;
  // A single tab closes without a question. From two tabs on, the local option decides whether the
  // user is asked, and a refusal leaves the window open and returns false.
  if (controller->length() >= 2) {
    const std::string key = "enable-confirm-closing-tabs";
    const std::string value = models::platformFFI(window).ffiBind().mainGetLocalOption(key);
    if (common::option2bool(window, key, value)) close = co_await alive(dialog::closeConfirmDialog(window));
  }
  if (close) co_await alive(server_page::closeWindow(window));
  co_return close;
}

}  // namespace desktop
