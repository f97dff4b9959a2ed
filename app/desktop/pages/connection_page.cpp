/*
 * Takes a remote ID, suggests known peers while it is typed and starts the connection. The field
 * and remoteId_ mirror each other: an edit is formatted into remoteId_, whose listener writes it
 * back to the field, and connecting reads remoteId_. Focus starts loading the peers, and typing or
 * a loader change filters them into a list floating under the field. The constructor registers the
 * page's controllers and window listener, and the destructor takes them back.
 */
#include "desktop/pages/connection_page.h"

#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "common/common.h"
#include "common/formatter/id_formatter.h"
#include "common/widgets/autocomplete.h"
#include "common/widgets/autocomplete/autocomplete_peer_tile.h"
#include "common/widgets/busy_indicator.h"
#include "common/widgets/connection_page_title.h"
#include "common/widgets/peer_tab_page.h"
#include "desktop/widgets/material_mod_popup_menu.h"
#include "desktop/widgets/online_status_widget.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/ui_tasks.h"
#include "models/platform_model.h"
#include "models/state_model.h"

namespace desktop {
namespace {

QFrame* divider() {
  auto line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  line->setStyleSheet("color: rgba(128, 128, 128, 60);");
  return line;
}

}  // namespace

// Writes the text only when it differs, which ends the round trip between field and controller.
// The selection is read first because setText clears it; even a partial selection comes back as
// the whole text selected.
void updateTextAndPreserveSelection(QLineEdit* field, const QString& text) {
  const bool hadRange = field->hasSelectedText();
  if (field->text() != text) field->setText(text);
  if (hadRange) {
    field->selectAll();
  } else {
    field->deselect();
  }
}

ConnectionPage::ConnectionPage(engine::Engine& window, QWidget* parent)
    : QWidget(parent), window_(window), peersLoader_(window) {
  setObjectName("connectionPage");
  // Set up before the field exists, hence the null check. change() has to run first so that the
  // refresh sees the new peers.
  peersLoader_.init([this](const std::function<void()>& change) {
    change();
    if (field_ && field_->hasFocus()) refreshCandidates(field_->text());
  });
  auto column = new QVBoxLayout(this);
  column->setContentsMargins(12, 22, 0, 0);
  column->setSpacing(0);
  column->addWidget(buildRemoteIdBox(), 0, Qt::AlignLeft);
  column->addSpacing(12);
  column->addWidget(divider());
  column->addWidget(new PeerTabPage(window), 1);
  if (!models::platformFFI(window).ffiBind().isOutgoingOnly()) {
    column->addWidget(divider());
    column->addWidget(new OnlineStatusWidget(window));
  }
  if (remoteId_->text().empty()) engine::spawn(prefillLastRemoteId());
  window.registry().put(autocomplete_);
  window.registry().put(remoteId_);
  utils::windowManagerEvents(window).addListener(this);
}

ConnectionPage::~ConnectionPage() {
  utils::windowManagerEvents(window_).removeListener(this);
  peersLoader_.clear();
  // Removed only while the entry is still this page's own, so controllers registered since by
  // another page stay.
  if (window_.registry().find<common::TextController>() == autocomplete_) window_.registry().remove<common::TextController>();
  if (window_.registry().find<common::IDTextEditingController>() == remoteId_) {
    window_.registry().remove<common::IDTextEditingController>();
  }
}

void ConnectionPage::onWindowEnterFullScreen() { state_model::stateGlobal(window_).resizeEdgeSize.set(0); }

void ConnectionPage::onWindowLeaveFullScreen() {
  auto& state = state_model::stateGlobal(window_);
  // A maximised window has no edge to drag, so the width stays 0 until it is restored.
  state.resizeEdgeSize.set(state.isMaximized.get() ? 0 : consts::kResizeEdgeSize);
}

void ConnectionPage::onWindowClose() { engine::spawn(models::platformFFI(window_).ffiBind().mainOnMainWindowClose()); }

QWidget* ConnectionPage::buildRemoteIdBox() {
  auto box = new QFrame;
  box->setObjectName("remoteIdBox");
  box->setFixedWidth(360);
  box->setStyleSheet("#remoteIdBox { border-radius: 13px; }");
  auto layout = new QVBoxLayout(box);
  layout->setContentsMargins(22, 12, 22, 12);
  layout->addWidget(connection_page_title::getConnectionPageTitle(window_));

  field_ = new QLineEdit;
  field_->setObjectName("remoteIdField");
  field_->setPlaceholderText(QString::fromStdString(common::translate(window_, "Enter Remote ID")));
  QFont font("WorkSans");
  font.setPixelSize(22);
  field_->setFont(font);
  field_->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhSensitiveData);
  field_->setMinimumHeight(44);
  autocomplete_->bind(field_);
  common::IDTextInputFormatter::install(field_);
  // Focus changes and Escape are handled in eventFilter, as is the press on the more button.
  field_->installEventFilter(this);
  layout->addWidget(field_);
  QObject::connect(field_, &QLineEdit::textChanged, this, [this](const QString& text) { onTextChanged(text); });
  QObject::connect(field_, &QLineEdit::returnPressed, this, [this] { onConnect(); });
  subscriptions_.push_back(remoteId_->listen([this] {
    updateTextAndPreserveSelection(field_, QString::fromStdString(remoteId_->text()));
  }));

  auto buttons = new QHBoxLayout;
  buttons->addStretch();
  auto connectButton = new QPushButton(QString::fromStdString(common::translate(window_, "Connect")));
  connectButton->setObjectName("connectButton");
  QObject::connect(connectButton, &QPushButton::clicked, this, [this] { onConnect(); });
  buttons->addWidget(connectButton);
  buttons->addSpacing(8);
  more_ = new QToolButton;
  more_->setObjectName("moreButton");
  more_->setFixedSize(28, 28);
  more_->setText(QString::fromUtf8("\u22EF"));
  more_->setStyleSheet("QToolButton { border: 1px solid rgba(128, 128, 128, 90); border-radius: 8px; font-size: 14px; }");
  more_->installEventFilter(this);
  subscriptions_.push_back(moreMenuOpen_.listen([this] {
    more_->setText(QString::fromUtf8(moreMenuOpen_.get() ? "\u22EE" : "\u22EF"));
  }));
  buttons->addWidget(more_);
  layout->addLayout(buttons);

  // A child of the page and in no layout, so it can overlap what lies below the box;
  // placeCandidateList gives it its geometry.
  list_ = new QFrame(this);
  list_->setObjectName("candidateList");
  list_->setFrameShape(QFrame::StyledPanel);
  list_->setStyleSheet("#candidateList { border-radius: 5px; background: palette(base); }");
  list_->setMaximumWidth(319);
  new QVBoxLayout(list_);
  list_->layout()->setContentsMargins(0, 0, 0, 0);
  list_->hide();
  return box;
}

bool ConnectionPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == field_ && event->type() == QEvent::FocusIn) {
    // Both flags are checked, so focusing again during or after a load does not start another.
    if (!peersLoader_.peersLoaded && !peersLoader_.peersLoading) engine::spawn(peersLoader_.getAllPeers());
    // Queued so that it runs after the mouse press that gave the focus; that press would otherwise
    // place the cursor and undo the selection.
    QMetaObject::invokeMethod(field_, [field = field_] { field->selectAll(); }, Qt::QueuedConnection);
  }
  if (watched == field_ && event->type() == QEvent::FocusOut) list_->hide();
  // Escape closes the suggestions and keeps the typed text.
  if (watched == field_ && event->type() == QEvent::KeyPress && list_->isVisible() &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    list_->hide();
    return true;
  }
  if (watched == more_ && event->type() == QEvent::MouseButtonPress) {
    // Window coordinates, because openMoreMenu places the menu relative to the window's size.
    // Returning true keeps the press from the button, so it never emits clicked.
    QPoint at = more_->mapTo(window(), static_cast<QMouseEvent*>(event)->position().toPoint());
    openMoreMenu(at);
    return true;
  }
  return false;
}

void ConnectionPage::onTextChanged(const QString& text) {
  // This may re-enter through the listener when formatting changes the text; the nested call finds
  // field and controller equal and stops there.
  remoteId_->setText(id_formatter::formatID(text.toStdString()));
  // A text set while the field has no focus (the last ID at start, a connect from a card) opens no list.
  if (field_->hasFocus()) refreshCandidates(text);
}

void ConnectionPage::refreshCandidates(const QString& text) {
  candidates_.clear();
  if (text.isEmpty()) {
    list_->hide();
    return;
  }
  if (!peersLoader_.peers.empty() || peersLoader_.peersLoaded) {
    candidates_ = common::autocompleteMatches(peersLoader_.peers, common::autocompleteQuery(text.toStdString()));
    peersLoader_.queryOnlines(candidates_);
  } else {
    // A blank placeholder keeps the list from counting as empty, so showCandidates shows the
    // spinner instead of hiding it.
    candidates_.push_back(models::Peer{});
  }
  showCandidates();
}

void ConnectionPage::showCandidates() {
  auto layout = list_->layout();
  while (QLayoutItem* item = layout->takeAt(0)) {
    // A row may be the one whose press is being handled.
    if (QWidget* row = item->widget()) {
      row->hide();
      row->deleteLater();
    }
    // takeAt hands over the layout item alone; the row widget is separate and goes through
    // deleteLater.
    delete item;
  }
  if (candidates_.empty()) {
    list_->hide();
    return;
  }
  // Has to be the same test as in refreshCandidates, or the blank placeholder would be drawn as a
  // peer.
  const bool ready = !peersLoader_.peers.empty() || peersLoader_.peersLoaded;
  if (ready) {
    for (const auto& peer : candidates_) {
      // The tile keeps its own copy of the peer, since candidates_ is cleared on the next
      // keystroke while an old tile may still await deletion.
      layout->addWidget(new AutocompletePeerTile(window_, peer, [this, peer] { choose(peer); }));
    }
  } else {
    auto spinner = new common::BusyIndicator;
    spinner->setFixedSize(24, 24);
    auto area = new QWidget;
    area->setFixedHeight(80);
    auto centre = new QHBoxLayout(area);
    centre->addWidget(spinner, 0, Qt::AlignCenter);
    layout->addWidget(area);
  }
  // 80 is the height of the spinner's area above; change them together.
  listHeight_ = ready ? common::autocompleteListHeight(candidates_.size()) : 80;
  placeCandidateList();
  list_->show();
  // The peer tabs joined the page after the list and would otherwise cover it.
  list_->raise();
}

void ConnectionPage::placeCandidateList() {
  const QPoint below = field_->mapTo(this, QPoint(0, field_->height()));
  // The box is 360 wide with margins of 22 on both sides, which leaves the field 316, so the
  // field's width decides before the limit of 319.
  list_->setGeometry(below.x(), below.y(), std::min(319, field_->width()), listHeight_);
}

void ConnectionPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (list_ && list_->isVisible()) placeCandidateList();
}

// The order matters: setting the ID while the field has focus refreshes and may reopen the list,
// so hiding comes afterwards.
void ConnectionPage::choose(const models::Peer& peer) {
  remoteId_->setText(id_formatter::formatID(peer.id).toStdString());
  list_->hide();
  field_->clearFocus();
}

// Return and the Connect button pass no options, the more menu sets one flag. The spaces of the
// displayed form are trimmed before connecting.
void ConnectionPage::onConnect(common::ConnectOptions options) {
  std::string id = id_formatter::trimID(remoteId_->text());
  engine::spawn(common::connect(window_, this, id, options));
}

void ConnectionPage::openMoreMenu(QPoint at) {
  moreMenuOpen_.set(true);
  auto item = [this](const std::string& label, common::ConnectOptions options) {
    auto text = new QLabel(QString::fromStdString(label));
    return new material_mod_popup_menu::PopupMenuItem(text, [this, options] { onConnect(options); });
  };
  std::vector<QWidget*> items{
      item(common::translate(window_, "Transfer file"), {.isFileTransfer = true}),
      item(common::translate(window_, "View camera"), {.isViewCamera = true}),
      item(common::translate(window_, "Terminal") + " (beta)", {.isTerminal = true}),
  };
  QWidget* host = window();
  auto menu = material_mod_popup_menu::showMenu(this, items,
                                                material_mod_popup_menu::RelativeRect::fromPoint(at, host->size()));
  // The menu and the page are parameters, not captures: parameters live in the coroutine's frame,
  // while captures would die with this temporary lambda at the first suspension.
  engine::spawn([](QCoro::Task<> menu, ConnectionPage* self) -> QCoro::Task<> {
    auto alive = engine::guard(self);
    co_await alive(std::move(menu));
    self->moreMenuOpen_.set(false);
  }(std::move(menu), this));
}

QCoro::Task<> ConnectionPage::prefillLastRemoteId() {
  auto alive = engine::guard(this, window_);
  // Yields to the event loop once, so the constructor finishes before anything is filled in.
  co_await alive(engine::delay(std::chrono::milliseconds(0)));
  std::string last = co_await alive(models::platformFFI(window_).ffiBind().mainGetLastRemoteId());
  // remoteId_ holds the formatted text, so it is trimmed before the comparison; an ID already
  // shown is not set again.
  if (last.empty() || last == id_formatter::trimID(remoteId_->text())) co_return;
  remoteId_->setText(id_formatter::formatID(last));
}

}  // namespace desktop
