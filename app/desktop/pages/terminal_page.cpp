/*
 * Shows one terminal of a peer in a tab: the page gets the peer's connection from
 * TerminalConnectionManager, registers a terminal model with it and paints that model in a view.
 * If the connection already serves another terminal, this one opens at once; otherwise a
 * connecting dialog is shown. The view's size reports set the padding and first allow focus, which
 * goes to the view only while its tab is selected. Focus, padding and closing steps are posted to
 * a later loop turn, and the destructor unhooks the callbacks before it releases the connection.
 */
#include "desktop/pages/terminal_page.h"

#include <QClipboard>
#include <QDebug>
#include <QGuiApplication>
#include <QPointer>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <cmath>

#include "common/common.h"
#include "common/desktop_tab_controller.h"
#include "common/dialog_manager.h"
#include "common/msg_box.h"
#include "common/widgets/overlay/overlay.h"
#include "common/widgets/session_widgets_view.h"
#include "desktop/widgets/terminal/terminal_theme.h"
#include "desktop/widgets/terminal/terminal_view.h"
#include "engine/engine.h"
#include "engine/ui_tasks.h"
#include "models/model.h"
#include "models/terminal_connection_manager.h"
#include "models/terminal_model.h"

namespace desktop {

using models::TerminalConnectionManager;

// Peer "abc" with terminal 2 gives "abc_2", so several terminals of one peer have separate tabs.
std::string terminalTabKey(const std::string& peerId, int64_t terminalId) {
  return peerId + "_" + std::to_string(terminalId);
}

QMargins terminalPadding(double height, std::optional<double> cellHeight) {
  const QMargins fallback(terminal::kHorizontalPadding, terminal::kVerticalPadding, terminal::kHorizontalPadding,
                          terminal::kVerticalPadding);
  // Without a usable height or cell height the fixed padding applies, which also rules out a
  // division by zero.
  if (!std::isfinite(height) || height <= 0 || !cellHeight || !std::isfinite(*cellHeight) || *cellHeight <= 0) {
    return fallback;
  }
  // The height left over by whole rows is split between top and bottom. A height of 500 with cells
  // of 18 holds 27 rows, or 486, and the remaining 14 gives 7 on each side. A height of 10 holds
  // no row and gets the fixed padding.
  const double rows = std::floor(height / *cellHeight);
  if (rows <= 0) return fallback;
  const double rest = height - rows * *cellHeight;
  if (!std::isfinite(rest) || rest < 0) return fallback;
  const int half = static_cast<int>(rest / 2);
  return QMargins(terminal::kHorizontalPadding, half, terminal::kHorizontalPadding, half);
}

TerminalPage::TerminalPage(engine::Engine& window, TerminalPageArgs args, std::shared_ptr<common::DesktopTabController> controller)
    : window_(window), args_(std::move(args)), tabKey_(terminalTabKey(args_.id, args_.terminalId)), controller_(controller) {
  setObjectName("terminalPage");
  // The page may outlive its window, so the destructor asks this watch before it uses the window.
  windowAlive_.watch(window_);
  tabState_ = controller->state.listen([this] { onTabStateChanged(); });
  ffi_ = TerminalConnectionManager::getConnection(window_, args_.id, args_.password, args_.isSharedPassword,
                                                  args_.forceRelay, args_.connToken);
  widgets::installSessionWidgets(ffi_);
  model_ = std::make_shared<models::TerminalModel>(ffi_, args_.terminalId);
  qInfo().noquote() << "[TerminalPage] Terminal model created for terminal" << args_.terminalId;
  // Set before the view is created, so that its first size report is not missed.
  model_->onViewResized = [this](int columns, int rows, int, int cellHeight) {
    cellHeight_ = cellHeight;
    onViewResized(columns, rows);
  };
  ffi_->registerTerminalModel(args_.terminalId, model_);
  // Back to the view when the terminal opens: the "Connecting..." dialog had the keyboard.
  modelState_ = model_->listen([this] { focusStep(); });
  QPointer<TerminalPage> self(this);
  model_->onTerminalClosed = [self] {
    if (!self) return;
    // Closing the tab can destroy this page and the model whose callback is running, so it waits
    // for a later loop turn.
    engine::post(self, [self] {
      if (auto tabs = self->controller_.lock()) tabs->closeBy(self->tabKey_);
    });
  };

  auto background = QPalette();
  background.setColor(QPalette::Window, terminal::rgb(terminal::kBackground));
  setPalette(background);
  setAutoFillBackground(true);
  view_ = new terminal::TerminalView(model_->terminal, model_->terminalController, this);
  view_->onSecondaryClick = [this](terminal::CellPosition) { onSecondaryClick(); };
  auto layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  overlayState_ = std::make_shared<widgets::BlockableOverlayState>(window_);
  layout->addWidget(new widgets::BlockableOverlay(view_, overlayState_));
  engine::post(this, [this] { afterFirstFrame(); });
}

TerminalPage::~TerminalPage() {
  // Listeners and callbacks that capture this page are cut off first, so nothing in the teardown
  // below can call back into it.
  tabState_.cancel();
  modelState_.cancel();
  model_->onViewResized = nullptr;
  model_->onTerminalClosed = nullptr;
  ffi_->unregisterTerminalModel(args_.terminalId);
  model_->dispose();
  delete view_;  // before the model's emulator it paints
  view_ = nullptr;
  if (windowAlive_) TerminalConnectionManager::releaseConnection(window_, args_.id);
}

void TerminalPage::afterFirstFrame() {
  auto controller = controller_.lock();
  if (controller && controller->onSelected) controller->onSelected(args_.id);
  // A count above 1 means that the connection already serves another terminal of this peer, so no
  // connecting dialog is needed.
  if (TerminalConnectionManager::hasConnection(window_, args_.id) &&
      TerminalConnectionManager::getTerminalCount(window_, args_.id) > 1) {
    engine::spawn(model_->openTerminal());
    return;
  }
  engine::Engine* w = &window_;
  ffi_->dialogManager().setOverlayState(*overlayState_);  // the session's dialogs show over this tab
  ffi_->dialogManager().showLoading(common::translate(window_, "Connecting..."), [w] { common::closeConnection(*w); });
}

void TerminalPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  updatePadding();
}

void TerminalPage::updatePadding() {
  // The view is null once the destructor has deleted it.
  if (view_) view_->setPadding(terminalPadding(height(), cellHeight_));
}

void TerminalPage::onViewResized(int columns, int rows) {
  // Runs once, at the first report of a real size; until then focusStep does nothing.
  if (!focusEnabled_ && columns > 0 && rows > 0) {
    focusEnabled_ = true;
    view_->setFocusPolicy(Qt::StrongFocus);
    focusStep();
  }
  // Posted because the report comes from the view's own resizing, and new padding would change its
  // size again in the middle of that.
  engine::post(this, [this] { updatePadding(); });
}

void TerminalPage::onTabStateChanged() {
  if (isSelectedTab()) focusStep();
}

bool TerminalPage::isSelectedTab() const {
  auto controller = controller_.lock();
  if (!controller) return false;
  const common::DesktopTabState& state = controller->state.get();
  return state.selected >= 0 && static_cast<size_t>(state.selected) < state.tabs.size() &&
         state.tabs[static_cast<size_t>(state.selected)].key == tabKey_;
}

void TerminalPage::focusStep() {
  if (!focusEnabled_) return;
  // The conditions are tested when the posted step runs, as another tab may have been selected by
  // then.
  engine::post(this, [this] {
    if (focusEnabled_ && view_ && !view_->hasFocus() && isSelectedTab()) view_->setFocus(Qt::OtherFocusReason);
  });
}

// One click serves both ways: without a selection it pastes the clipboard's text, and with one it
// copies the selected text and clears the selection.
void TerminalPage::onSecondaryClick() {
  terminal::TerminalController& selection = model_->terminalController;
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!selection.hasSelection()) {
    const QString text = clipboard->text();
    if (!text.isEmpty()) model_->terminal.paste(text.toStdString());
    return;
  }
  // The text must be read before clearSelection drops the bounds.
  const std::string text = model_->terminal.textBetween(selection.selectionBegin(), selection.selectionEnd());
  selection.clearSelection();
  clipboard->setText(QString::fromStdString(text));
}

}  // namespace desktop
