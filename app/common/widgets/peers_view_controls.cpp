#include "common/widgets/peers_view_controls.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

#include "common/common.h"
#include "common/overlay_host.h"
#include "common/widgets/peer_card.h"
#include "common/widgets/peer_icons.h"
#include "common/widgets/peers_view.h"
#include "desktop/widgets/material_mod_popup_menu.h"
#include "engine/engine.h"
#include "engine/ui_tasks.h"
#include "models/platform_model.h"

namespace {

QString translated(engine::Engine& window, const char* key) { return QString::fromStdString(common::translate(window, key)); }

QColor iconColour(const QWidget* widget) { return widget->palette().text().color(); }

// The menu's heading: a disabled row.
std::shared_ptr<popup_menu::MenuEntryBase> titleRow(const QString& text) {
  auto title = std::make_shared<popup_menu::MenuEntryButton>(
      [text](const popup_menu::TextStyle& style) {
        auto label = new QLabel(text);
        label->setStyleSheet(style.css());
        return label;
      },
      [] {});
  title->enabled = std::make_shared<engine::Observable<bool>>(false);
  return title;
}

// One choice of a set: picking it checks it alone and runs its action; picking the checked one keeps it.
class MenuEntryChoice : public popup_menu::MenuEntrySwitchBase {
 public:
  using Group = std::vector<std::weak_ptr<MenuEntryChoice>>;
  MenuEntryChoice(std::string text, bool checked, std::shared_ptr<Group> group, std::function<void()> pick)
      : MenuEntrySwitchBase(popup_menu::SwitchType::sradio, std::move(text)),
        checked_(checked),
        group_(std::move(group)),
        pick_(std::move(pick)) {}
  const engine::Observable<bool>& current() const override { return checked_; }
  QCoro::Task<> setOption(std::optional<bool> value) override {
    if (value) choose();
    co_return;
  }

 private:
  void choose() {
    for (const auto& weak : *group_) {
      if (auto entry = weak.lock()) entry->checked_.set(entry.get() == this);
    }
    pick_();
  }
  engine::Observable<bool> checked_;
  std::shared_ptr<Group> group_;
  std::function<void()> pick_;
};

// A title and one choice per option, the current one checked.
template <typename Option>
popup_menu::MenuEntries choiceMenu(const QString& title, const std::vector<std::pair<Option, std::string>>& options,
                                   const Option& current, bool closeOnPick, bool enabled,
                                   std::function<void(const Option&)> pick) {
  popup_menu::MenuEntries entries{titleRow(title)};
  auto group = std::make_shared<MenuEntryChoice::Group>();
  for (const auto& [option, text] : options) {
    auto entry = std::make_shared<MenuEntryChoice>(text, option == current, group, [pick, option] { pick(option); });
    entry->dismissOnClicked = closeOnPick;
    if (!enabled) entry->enabled = std::make_shared<engine::Observable<bool>>(false);
    group->push_back(entry);
    entries.push_back(entry);
  }
  return entries;
}

QPoint belowLeft(const QWidget* widget) { return widget->mapToGlobal(widget->rect().bottomLeft()); }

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
                        "QToolButton:hover, QToolButton:checked { background: palette(window); }");
  QObject::connect(button, &QToolButton::clicked, button, [onTap = std::move(onTap)] { onTap(); });
  return button;
}

std::vector<QWidget*> openEntriesMenu(engine::Engine& window, const popup_menu::MenuEntries& entries,
                                      QPoint globalPosition, std::optional<double> elevation) {
  common::OverlayHost* overlay = common::windowOverlay(window);
  if (!overlay) return {};
  QWidget* covered = overlay->covered();
  auto anchor = material_mod_popup_menu::RelativeRect::fromPoint(covered->mapFromGlobal(globalPosition), covered->size());
  std::vector<QWidget*> items = popup_menu::buildItems(entries, covered);
  engine::spawn(material_mod_popup_menu::showMenu(covered, items, anchor, elevation));
  return items;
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
    const std::vector<std::pair<PeerUiType, std::string>> looks = {
        {PeerUiType::grid, common::translate(window_, "Big tiles")},
        {PeerUiType::tile, common::translate(window_, "Small tiles")},
        {PeerUiType::list, common::translate(window_, "List")}};
    auto entries = choiceMenu<PeerUiType>(translated(window_, "Change view"), looks, peer_card::peerCardUiType(window_).get(),
                                          true, !common::isOptionFixed(window_, "peer-card-ui-type"),
                                          [this](const PeerUiType& look) {
                                            peer_card::peerCardUiType(window_).set(look);
                                            engine::spawn(models::platformFFI(window_).ffiBind().setLocalUiOption(
                                                "peer-card-ui-type", std::to_string(static_cast<int>(look))));
                                          });
    peer_tab_page::openEntriesMenu(window_, entries, belowLeft(this));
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
    std::vector<std::pair<QString, std::string>> keys;
    for (const QString& key : peers_view::peerSortTypes()) keys.emplace_back(key, common::translate(window_, key.toStdString()));
    // Choosing a key leaves the menu open.
    auto entries = choiceMenu<QString>(translated(window_, "Sort by"), keys, peers_view::peerSort(window_).get(), false, true,
                                       [this](const QString& key) {
                                         peers_view::peerSort(window_).set(key);
                                         engine::spawn(models::platformFFI(window_).ffiBind().setLocalUiOption(
                                             "peer-sorting", key.toStdString()));
                                       });
    peer_tab_page::openEntriesMenu(window_, entries, belowLeft(this));
  });
}

void PeerSortDropdown::_loadLocalOptions() {
  peers_view::peerSort(window_).set("Remote ID");
  engine::spawn(models::platformFFI(window_).ffiBind().setLocalUiOption("peer-sorting", "Remote ID"));
}
