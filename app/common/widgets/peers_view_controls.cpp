/*
 * Supplies the controls above the peer cards: the search bar, the look and sort dropdowns, and the
 * icon button and popup helpers they share. The controls do not touch a peer view; they write
 * shared observables to which the views listen, and a dropdown choice is also stored as a local
 * option. Both dropdowns remember where they were pressed, build their entries from the current
 * value and open them with openEntriesMenu, after which a pick runs as a coroutine. Icons carry
 * their colour in the pixmap, so a change of theme draws them again.
 */
#include "common/widgets/peers_view_controls.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QRadioButton>

#include "common/common.h"
#include "common/overlay_host.h"
#include "common/theme.h"
#include "common/widgets/peer_card.h"
#include "common/widgets/peer_icons.h"
#include "common/widgets/peers_view.h"
#include "desktop/widgets/material_mod_popup_menu.h"
#include "engine/engine.h"
#include "engine/ui_tasks.h"
#include "models/platform_model.h"

namespace peers_view {

namespace {

// The menu's heading: a disabled row.
std::shared_ptr<popup_menu::MenuEntryBase> titleRow(const QString& text) {
  auto title = std::make_shared<popup_menu::MenuEntryButton>(
      [text](const popup_menu::TextStyle& style) {
        auto label = new QLabel(text);
        label->setStyleSheet(style.css());
        return label;
      },
      [] {});
  // A button entry needs an action, here an empty one; the constant false is what turns the row
  // into a heading.
  title->enabled = std::make_shared<engine::Observable<bool>>(false);
  return title;
}

// One choice of a set: picking it checks it alone and runs its action to its end; picking the checked one
// keeps it.
class MenuEntryChoice : public popup_menu::MenuEntrySwitchBase {
 public:
  using Group = std::vector<std::weak_ptr<MenuEntryChoice>>;
  using Pick = std::function<QCoro::Task<>()>;
  // The group is shared by all entries of one menu and filled after they are made, so an early
  // entry also sees later ones. It holds weak pointers because the entries own the group; strong
  // ones would form a cycle and keep them all alive.
  MenuEntryChoice(std::string text, bool checked, std::shared_ptr<Group> group, Pick pick)
      : MenuEntrySwitchBase(popup_menu::SwitchType::sradio, std::move(text)),
        checked_(checked),
        group_(std::move(group)),
        pick_(std::move(pick)) {}
  const engine::Observable<bool>& current() const override { return checked_; }
  QCoro::Task<> setOption(std::optional<bool> value) override {
    // Only a missing value is ignored. Whether true or false arrives makes no difference: this
    // entry ends up checked and the others unchecked, which is why picking the checked one cannot
    // clear it.
    if (!value) co_return;
    for (const auto& weak : *group_) {
      if (auto entry = weak.lock()) entry->checked_.set(entry.get() == this);
    }
    // The marks are already set, so the menu shows the choice while the action is still running.
    co_await pick_();
  }

 private:
  engine::Observable<bool> checked_;
  std::shared_ptr<Group> group_;
  Pick pick_;
};

// One look of the look menu: its radio mark and its icon, the look's name as the icon's tooltip. Picking it
// runs the action to its end, then closes the menu.
std::shared_ptr<popup_menu::MenuEntryButton> lookRow(const QPixmap& icon, const QString& name, bool checked, bool enabled,
                                                     std::function<QCoro::Task<>()> pick) {
  // Links the row's builder to its action: the builder, which runs later, puts the widget in, and
  // the action uses it to find the menu to close. The inner QPointer turns null if the row is
  // destroyed first.
  auto shown = std::make_shared<QPointer<QWidget>>();
  auto entry = std::make_shared<popup_menu::MenuEntryButton>(
      [icon, name, checked, enabled, shown](const popup_menu::TextStyle&) -> QWidget* {
        auto row = new QWidget;
        auto layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);
        auto mark = new QRadioButton;
        mark->setChecked(checked);
        mark->setEnabled(enabled);
        mark->setFocusPolicy(Qt::NoFocus);
        mark->setAttribute(Qt::WA_TransparentForMouseEvents);  // the row takes the click
        layout->addWidget(mark);
        auto picture = new QLabel;
        picture->setObjectName("lookIcon");
        picture->setPixmap(icon);
        picture->setToolTip(name);
        layout->addWidget(picture);
        *shown = row;
        return row;
      },
      [pick, shown] {
        // The coroutine takes parameters and captures nothing, because captures would die with
        // this temporary lambda while parameters live in the coroutine's frame. The copy of pick
        // there also keeps the captures of the inner coroutine alive until it ends.
        engine::spawn([](std::function<QCoro::Task<>()> pick, std::shared_ptr<QPointer<QWidget>> shown) -> QCoro::Task<> {
          co_await pick();
          // The menu may have been closed while the action ran; then there is nothing left to
          // close.
          if (*shown) material_mod_popup_menu::closeMenuOf(*shown);
        }(pick, shown));
      });
  if (!enabled) entry->enabled = std::make_shared<engine::Observable<bool>>(false);
  return entry;
}

// Where the pointer went down on the button, else (a key press) its bottom-left corner; global.
QPoint pressPoint(const QWidget* button, std::optional<QPoint> pressedAt) {
  return pressedAt.value_or(button->mapToGlobal(button->rect().bottomLeft()));
}

}  // namespace

// Builds a small flat icon button owned by parent. onTap is stored in a connection bound to the
// button, so what it captures must live as long as the button does.
QToolButton* hoverAction(QWidget* parent, const QPixmap& icon, const QString& tooltip, std::function<void()> onTap) {
  auto* button = new QToolButton(parent);
  button->setAutoRaise(true);
  button->setIcon(QIcon(icon));
  button->setIconSize(QSize(18, 18));
  button->setToolTip(tooltip);
  button->setFixedSize(26, 26);
  button->setStyleSheet("QToolButton { border: none; padding: 4px; border-radius: 6px; }"
                        "QToolButton:hover, QToolButton:checked { background: palette(window); }");
  QObject::connect(button, &QToolButton::clicked, button, [onTap = std::move(onTap)] { onTap(); });
  return button;
}

std::vector<QWidget*> openEntriesMenu(engine::Engine& window, const popup_menu::MenuEntries& entries,
                                      QPoint globalPosition, std::optional<double> elevation) {
  // Without an overlay there is no surface for a menu, and the empty result tells the caller that
  // nothing was opened.
  common::OverlayHost* overlay = common::windowOverlay(window);
  if (!overlay) return {};
  QWidget* covered = overlay->covered();
  // The menu is placed inside the covered widget, so the global point and the available size are
  // both given in its coordinates.
  auto anchor = material_mod_popup_menu::RelativeRect::fromPoint(covered->mapFromGlobal(globalPosition), covered->size());
  std::vector<QWidget*> items = popup_menu::buildItems(entries, covered);
  // Started but not awaited: the items are returned while the menu is still open.
  engine::spawn(material_mod_popup_menu::showMenu(covered, items, anchor, elevation));
  return items;
}

PeerSearchBar::PeerSearchBar(engine::Engine& window, QWidget* parent) : QWidget(parent), window_(window) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // Made without an icon; the look callback further down sets it, as it does for the close button.
  open_ = hoverAction(this, {}, common::qtr(window, "Search"), [this] { setExpanded(true); });
  open_->setObjectName("searchOpen");
  layout->addWidget(open_);
  row_ = new QWidget(this);
  auto* row = new QHBoxLayout(row_);
  row->setContentsMargins(4, 0, 0, 0);
  auto* icon = new QLabel(row_);
  row->addWidget(icon);
  field_ = new QLineEdit(row_);
  field_->setObjectName("searchField");
  field_->setFixedWidth(120);
  field_->setFrame(false);
  // Set before textChanged is connected, so filling in the shared text does not write it back.
  field_->setText(peers_view::peerSearchText(window).get());
  field_->setPlaceholderText(common::qtr(window, "Search ID"));
  field_->installEventFilter(this);
  connect(field_, &QLineEdit::textChanged, this, [this](const QString& text) { peers_view::peerSearchText(window_).set(text); });
  row->addWidget(field_);
  auto* close = hoverAction(row_, {}, common::qtr(window, "Close"), [this] {
    field_->clear();
    // clear() emits textChanged only if the field had text; this line resets the shared search
    // text in the other case too.
    peers_view::peerSearchText(window_).set("");
    setExpanded(false);
  });
  close->setObjectName("searchClose");
  row->addWidget(close);
  layout->addWidget(row_);
  common::followLook(window, this, [this, icon, close](const common::ThemeData& look) {
    open_->setIcon(QIcon(peer_icons::icon("search", 18, look.text())));
    icon->setPixmap(peer_icons::icon("search", 16, look.text()));
    close->setIcon(QIcon(peer_icons::icon("close", 16, look.text())));
  });
  setExpanded(false);
}

// Exactly one of the open button and the field row is visible. Opening also focuses the field,
// which reaches eventFilter and removes the hint.
void PeerSearchBar::setExpanded(bool expanded) {
  _expanded = expanded;
  open_->setVisible(!expanded);
  row_->setVisible(expanded);
  if (expanded) field_->setFocus();
}

bool PeerSearchBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == field_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
    // The hint is shown only while the field lacks focus, and selecting the text on entry lets
    // typing replace the previous search. The event is passed on, so the field still handles its
    // focus change.
    field_->setPlaceholderText(event->type() == QEvent::FocusIn ? QString() : common::qtr(window_, "Search ID"));
    field_->selectAll();
  }
  return QWidget::eventFilter(watched, event);
}

PeerViewDropdown::PeerViewDropdown(engine::Engine& window, QWidget* parent) : QToolButton(parent), window_(window) {
  setObjectName("viewDropdown");
  setAutoRaise(true);
  setIconSize(QSize(18, 18));
  setToolTip(common::qtr(window, "Change view"));
  // The icon depends on both the theme and the chosen look, so both changes refresh it. look_
  // keeps the second subscription for the button's lifetime.
  common::followLook(window, this, [this](const common::ThemeData&) { refreshIcon(); });
  look_ = peer_card::peerCardUiType(window).listen([this] { refreshIcon(); });
  connect(this, &QToolButton::clicked, this, [this] { openMenu(); });
}

void PeerViewDropdown::mousePressEvent(QMouseEvent* event) {
  // The click arrives on release and carries no position, so the press is kept for openMenu.
  pressedAt_ = event->globalPosition().toPoint();
  QToolButton::mousePressEvent(event);
}

void PeerViewDropdown::openMenu() {
  const std::pair<PeerUiType, const char*> looks[] = {
      {PeerUiType::grid, "Big tiles"}, {PeerUiType::tile, "Small tiles"}, {PeerUiType::list, "List"}};
  const PeerUiType current = peer_card::peerCardUiType(window_).get();
  // With a fixed option the menu still opens and marks the current look, but its choices are
  // disabled.
  const bool enabled = !common::isOptionFixed(window_, "peer-card-ui-type");
  popup_menu::MenuEntries entries{titleRow(common::qtr(window_, "Change view"))};
  for (const auto& [look, name] : looks) {
    // Captures the engine and the look, not the button, so the action does not depend on the
    // dropdown still existing. The observable is set before the wait, so the cards change without
    // waiting for storage.
    auto pick = [window = &window_, look]() -> QCoro::Task<> {
      peer_card::peerCardUiType(*window).set(look);
      co_await models::platformFFI(*window).ffiBind().setLocalUiOption("peer-card-ui-type",
                                                                       std::to_string(static_cast<int>(look)));
    };
    entries.push_back(lookRow(lookIcon(look), common::qtr(window_, name), look == current, enabled, pick));
  }
  // Taking the point also clears it; otherwise a later opening by keyboard would appear at the old
  // mouse position.
  openEntriesMenu(window_, entries, pressPoint(this, std::exchange(pressedAt_, std::nullopt)));
}

QPixmap PeerViewDropdown::lookIcon(PeerUiType look) const {
  // Indexed by the numeric value of PeerUiType, so the order must match the enum, and a new look
  // needs a name here.
  static const char* names[] = {"grid", "tile", "list"};
  const QColor colour = common::MyTheme::themeOf(common::MyTheme::shell(window_).mode.get()).text();
  return peer_icons::icon(names[static_cast<int>(look)], 18, colour);
}

void PeerViewDropdown::refreshIcon() { setIcon(QIcon(lookIcon(peer_card::peerCardUiType(window_).get()))); }

PeerSortDropdown::PeerSortDropdown(engine::Engine& window, QWidget* parent) : QToolButton(parent), window_(window) {
  setObjectName("sortDropdown");
  setAutoRaise(true);
  setIconSize(QSize(18, 18));
  setToolTip(common::qtr(window, "Sort by"));
  common::followLook(window, this, [this](const common::ThemeData& look) {
    setIcon(QIcon(peer_icons::icon("sort", 18, look.text())));
  });
  const auto& keys = peers_view::peerSortTypes();
  // A key outside the known ones, such as an empty one, is replaced now, so the menu has an entry
  // to mark as checked.
  if (std::find(keys.begin(), keys.end(), peers_view::peerSort(window).get()) == keys.end()) _loadLocalOptions();
  connect(this, &QToolButton::clicked, this, [this] { openMenu(); });
}

void PeerSortDropdown::mousePressEvent(QMouseEvent* event) {
  pressedAt_ = event->globalPosition().toPoint();
  QToolButton::mousePressEvent(event);
}

void PeerSortDropdown::openMenu() {
  const QString current = peers_view::peerSort(window_).get();
  popup_menu::MenuEntries entries{titleRow(common::qtr(window_, "Sort by"))};
  auto group = std::make_shared<MenuEntryChoice::Group>();
  for (const QString& key : peers_view::peerSortTypes()) {
    // Setting the key makes the listening views sort again at once; storing it follows.
    auto pick = [window = &window_, key]() -> QCoro::Task<> {
      peers_view::peerSort(*window).set(key);
      co_await models::platformFFI(*window).ffiBind().setLocalUiOption("peer-sorting", key.toStdString());
    };
    // Choosing a key leaves the menu open.
    auto entry = std::make_shared<MenuEntryChoice>(common::translate(window_, key.toStdString()), key == current, group, pick);
    // Added to the group as well as to the menu: an entry left out of the group would keep its
    // mark when another is picked.
    group->push_back(entry);
    entries.push_back(entry);
  }
  openEntriesMenu(window_, entries, pressPoint(this, std::exchange(pressedAt_, std::nullopt)));
}

// Resets both the shared key and the stored one, so the next start reads a known key. The write is
// not awaited because this runs from the constructor.
void PeerSortDropdown::_loadLocalOptions() {
  peers_view::peerSort(window_).set("Remote ID");
  engine::spawn(models::platformFFI(window_).ffiBind().setLocalUiOption("peer-sorting", "Remote ID"));
}

}  // namespace peers_view
