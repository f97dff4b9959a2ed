#include "common/widgets/peers_view_controls.h"

#include <QActionGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QWidgetAction>

#include "common/common.h"
#include "common/widgets/peer_card.h"
#include "common/widgets/peer_icons.h"
#include "common/widgets/peers_view.h"
#include "models/platform_model.h"

namespace {

QString translated(engine::Engine& window, const char* key) { return QString::fromStdString(common::translate(window, key)); }

QColor iconColour(const QWidget* widget) { return widget->palette().text().color(); }

QAction* titleRow(QMenu* menu, const QString& text) {
  QAction* title = menu->addAction(text);
  title->setEnabled(false);
  return title;
}

}  // namespace

namespace peer_tab_page {

QToolButton* hoverAction(QWidget* parent, const QPixmap& icon, const QString& tooltip, std::function<void()> onTap) {
  auto* button = new QToolButton(parent);
  button->setAutoRaise(true);
  button->setIcon(QIcon(icon));
  button->setIconSize(QSize(18, 18));
  button->setToolTip(tooltip);
  button->setFixedSize(26, 26);
  button->setStyleSheet("QToolButton { border: none; padding: 4px; border-radius: 6px; }"
                        "QToolButton:hover { background: palette(window); }");
  QObject::connect(button, &QToolButton::clicked, button, [onTap = std::move(onTap)] { onTap(); });
  return button;
}

}  // namespace peer_tab_page

PeerSearchBar::PeerSearchBar(engine::Engine& window, QWidget* parent) : QWidget(parent), window_(window) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  open_ = peer_tab_page::hoverAction(this, peer_icons::icon("search", 18, iconColour(this)), translated(window, "Search"),
                                     [this] { setExpanded(true); });
  open_->setObjectName("searchOpen");
  layout->addWidget(open_);
  row_ = new QWidget(this);
  auto* row = new QHBoxLayout(row_);
  row->setContentsMargins(4, 0, 0, 0);
  auto* icon = new QLabel(row_);
  icon->setPixmap(peer_icons::icon("search", 16, iconColour(this)));
  row->addWidget(icon);
  field_ = new QLineEdit(row_);
  field_->setObjectName("searchField");
  field_->setFixedWidth(120);
  field_->setFrame(false);
  field_->setText(peers_view::peerSearchText(window).get());
  field_->setPlaceholderText(translated(window, "Search ID"));
  field_->installEventFilter(this);
  connect(field_, &QLineEdit::textChanged, this, [this](const QString& text) { peers_view::peerSearchText(window_).set(text); });
  row->addWidget(field_);
  auto* close = peer_tab_page::hoverAction(row_, peer_icons::icon("close", 16, iconColour(this)), translated(window, "Close"), [this] {
    field_->clear();
    peers_view::peerSearchText(window_).set("");
    setExpanded(false);
  });
  close->setObjectName("searchClose");
  row->addWidget(close);
  layout->addWidget(row_);
  setExpanded(false);
}

void PeerSearchBar::setExpanded(bool expanded) {
  _expanded = expanded;
  open_->setVisible(!expanded);
  row_->setVisible(expanded);
  if (expanded) field_->setFocus();
}

bool PeerSearchBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == field_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
    field_->setPlaceholderText(event->type() == QEvent::FocusIn ? QString() : translated(window_, "Search ID"));
    field_->selectAll();
  }
  return QWidget::eventFilter(watched, event);
}

PeerViewDropdown::PeerViewDropdown(engine::Engine& window, QWidget* parent) : QToolButton(parent), window_(window) {
  setObjectName("viewDropdown");
  setAutoRaise(true);
  setIconSize(QSize(18, 18));
  setToolTip(translated(window, "Change view"));
  refreshIcon();
  look_ = peer_card::peerCardUiType(window).listen([this] { refreshIcon(); });
  connect(this, &QToolButton::clicked, this, [this] {
    auto* menu = new QMenu(this);
    menu->setObjectName("viewMenu");
    menu->setAttribute(Qt::WA_DeleteOnClose);
    titleRow(menu, translated(window_, "Change view"));
    const bool fixed = common::isOptionFixed(window_, "peer-card-ui-type");
    auto* group = new QActionGroup(menu);
    const std::pair<PeerUiType, const char*> looks[] = {
        {PeerUiType::grid, "Big tiles"}, {PeerUiType::tile, "Small tiles"}, {PeerUiType::list, "List"}};
    for (const auto& [look, label] : looks) {
      QAction* action = menu->addAction(translated(window_, label));
      action->setCheckable(true);
      action->setChecked(peer_card::peerCardUiType(window_).get() == look);
      action->setEnabled(!fixed);
      group->addAction(action);
      connect(action, &QAction::triggered, this, [this, look = look] {
        peer_card::peerCardUiType(window_).set(look);
        engine::spawn(models::platformFFI(window_).ffiBind().setLocalUiOption(
            "peer-card-ui-type", std::to_string(static_cast<int>(look))));
      });
    }
    menu->popup(QCursor::pos());
  });
}

void PeerViewDropdown::refreshIcon() {
  static const char* names[] = {"grid", "tile", "list"};
  setIcon(QIcon(peer_icons::icon(names[static_cast<int>(peer_card::peerCardUiType(window_).get())], 18, iconColour(this))));
}

PeerSortDropdown::PeerSortDropdown(engine::Engine& window, QWidget* parent) : QToolButton(parent), window_(window) {
  setObjectName("sortDropdown");
  setAutoRaise(true);
  setIconSize(QSize(18, 18));
  setToolTip(translated(window, "Sort by"));
  setIcon(QIcon(peer_icons::icon("sort", 18, iconColour(this))));
  const auto& keys = peers_view::peerSortTypes();
  if (std::find(keys.begin(), keys.end(), peers_view::peerSort(window).get()) == keys.end()) _loadLocalOptions();
  connect(this, &QToolButton::clicked, this, [this] {
    auto* menu = new QMenu(this);
    menu->setObjectName("sortMenu");
    menu->setAttribute(Qt::WA_DeleteOnClose);
    titleRow(menu, translated(window_, "Sort by"));
    for (const QString& key : peers_view::peerSortTypes()) {
      // A radio row inside the menu: choosing it leaves the menu open.
      auto* radio = new QRadioButton(QString::fromStdString(common::translate(window_, key.toStdString())), menu);
      radio->setChecked(peers_view::peerSort(window_).get() == key);
      connect(radio, &QRadioButton::toggled, this, [this, key](bool on) {
        if (!on) return;
        peers_view::peerSort(window_).set(key);
        engine::spawn(models::platformFFI(window_).ffiBind().setLocalUiOption("peer-sorting", key.toStdString()));
      });
      auto* row = new QWidgetAction(menu);
      row->setDefaultWidget(radio);
      menu->addAction(row);
    }
    menu->popup(QCursor::pos());
  });
}

void PeerSortDropdown::_loadLocalOptions() {
  peers_view::peerSort(window_).set("Remote ID");
  engine::spawn(models::platformFFI(window_).ffiBind().setLocalUiOption("peer-sorting", "Remote ID"));
}
