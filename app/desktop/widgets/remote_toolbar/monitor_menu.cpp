/*
 * Draws the peer's displays as small pictures and builds the toolbar controls that switch between
 * them: a row on the bar, a menu, or a single button that steps to the next display. Display
 * indexes count from 0 and are shown from 1, while -1 stands for all monitors together. The menu
 * and the row share monitorButton(), with rowFlag telling them apart, and the two step buttons
 * share MonitorCycle. Each switch ends in one of two calls, a new tab or window when the peer
 * supports several sessions and the user wants separate windows, otherwise the same tab. Pictures
 * and labels are made from the state at build time, so the widgets must be rebuilt to show a new
 * current display.
 */
#include "desktop/widgets/remote_toolbar/monitor_menu.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QTransform>
#include <QVBoxLayout>
#include <cmath>

#include "common/common.h"
#include "common/monitor_session.h"
#include "common/shared_state.h"
#include "desktop/widgets/remote_toolbar/display_switch.h"
#include "desktop/widgets/remote_toolbar/menu_buttons.h"
#include "engine/engine.h"
#include "engine/ui_tasks.h"
#include "models/ffi_model.h"
#include "models/model.h"
#include "models/platform_model.h"

namespace remote_toolbar {

namespace {

// In logical units; miniature() draws at twice this many pixels.
constexpr double kMiniatureHeight = 32;

std::vector<models::Display> displaysOf(const models::FFI& ffi) { return ffi.ffiModel->pi->displays.items(); }

int currentDisplay(engine::Engine& window, const std::string& id) {
  return shared_state::CurrentDisplayState.find(window, id).get();
}

// Only the exact text "Y" counts as on; an empty or other value means off.
bool individualWindows(engine::Engine& window, const models::FFI& ffi) {
  return models::platformFFI(window).ffiBind().sessionGetDisplaysAsIndividualWindows(ffi.sessionId) == "Y";
}

// The miniature with the current display filled with the colour.
QPixmap miniature(const MonitorLayout& layout, int current, const QColor& currentColor) {
  // A pixmap needs a width of at least 1, which matters for a layout without displays: it yields
  // an empty strip 1 by 32.
  const QSize size(std::max(1, int(std::ceil(layout.size.width()))), int(kMiniatureHeight));
  QPixmap pixmap(size * 2);
  pixmap.setDevicePixelRatio(2);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // Centres the layout vertically. monitorLayout() already returns a height of 32 for valid
  // bounds, so the shift is then 0.
  const double top = (kMiniatureHeight - layout.size.height()) / 2;
  for (size_t i = 0; i < layout.tiles.size(); ++i) {
    const MonitorTile& tile = layout.tiles[i];
    // With all monitors current the index is -1, which matches no tile, so none is filled.
    const bool isCurrent = int(i) == current;
    const QRectF box = tile.box.translated(0, top);
    painter.setPen(QPen(Qt::gray, 1));
    painter.setBrush(isCurrent ? currentColor : QColor(Qt::white));
    painter.drawRect(box);
    if (!tile.numbered) continue;
    QFont font = painter.font();
    font.setBold(true);
    // The number takes 0.65 of the tile's shorter side: a tile 42.7 by 24 gets 15 pixels. The
    // floor of 1 is there because Qt rejects a pixel size of 0.
    font.setPixelSize(std::max(1, int(std::min(box.width(), box.height()) * 0.65)));
    painter.setFont(font);
    painter.setPen(isCurrent ? QColor(Qt::white) : ToolbarTheme::inactiveColor);
    painter.drawText(box, Qt::AlignCenter, QString::number(i + 1));
  }
  return pixmap;
}

// The number is painted over the white screen glyph, so it takes the colour of the button's box
// and looks cut out of it.
QPixmap numberedScreen(int index, bool current) {
  QPixmap pixmap = tintedSvg("assets/screen.svg", QSize(32, 32), Qt::white);
  QPainter painter(&pixmap);
  QFont font = painter.font();
  font.setBold(true);
  font.setPixelSize(12);
  painter.setFont(font);
  painter.setPen(current ? ToolbarTheme::activeColor : ToolbarTheme::inactiveColor);
  painter.drawText(QRectF(0, 0, 32, 32), Qt::AlignCenter, QString::number(index + 1));
  return pixmap;
}

// The label's rectangle moves up by a sixteenth of the size, 2 pixels at 32 and 1.25 at 20, so the
// shift keeps its proportion in both buttons that use it.
QPixmap switcherPicture(const std::string& label, int size, int fontSize, const QColor& tint, const QColor& text) {
  QPixmap pixmap = tintedSvg("assets/display_switcher.svg", QSize(size, size), tint);
  QPainter painter(&pixmap);
  QFont font = painter.font();
  font.setBold(true);
  font.setPixelSize(fontSize);
  painter.setFont(font);
  painter.setPen(text);
  // Slightly above the centre.
  painter.drawText(QRectF(0, -size * 0.0625, size, size), Qt::AlignCenter, QString::fromStdString(label));
  return pixmap;
}

// rowFlag is true for buttons standing on the bar and false for those in the menu. Only a menu
// press resends the pointer position, and it does so even when the chosen display is already
// current and nothing else happens. The same flag decides whether the cursor position is updated
// with the switch in the same tab.
void onPressed(engine::Engine& window, const std::string& id, const std::shared_ptr<models::FFI>& ffi, int index,
               bool rowFlag) {
  if (!rowFlag) menuDismissCallback(ffi);
  if (index == currentDisplay(window, id)) return;
  const models::PeerInfo& pi = *ffi->ffiModel->pi;
  if (pi.isSupportMultiUiSession && individualWindows(window, *ffi)) {
    common::openMonitorInNewTabOrWindow(window, index, id, pi);
    return;
  }
  common::openMonitorInTheSameTab(index, *ffi, pi, {.updateCursorPos = !rowFlag});
}

QWidget* monitorButton(engine::Engine& window, const std::string& id, const std::shared_ptr<models::FFI>& ffi,
                       int index, bool rowFlag) {
  const int current = currentDisplay(window, id);
  const bool isCurrent = index == current;
  IconButtonLook look;
  // The button for all monitors shows the miniature and takes its width from it; the numbered ones
  // keep the default width.
  if (index == -1) {
    const MonitorLayout layout = monitorLayout(ffi->ffiModel->globalDisplaysRect(), displaysOf(*ffi));
    look.icon = miniature(layout, current, ToolbarTheme::activeColor);
    look.width = int(std::ceil(layout.size.width()));
  } else {
    look.icon = numberedScreen(index, isCurrent);
  }
  // Buttons in the row have no tooltip. In the menu, index 1 gives the key "#{2} monitor", which
  // IconMenuButton translates.
  look.tooltip = rowFlag ? "" : index == -1 ? "All monitors" : "#{" + std::to_string(index + 1) + "} monitor";
  look.horizontalMargin = rowFlag ? 2 : 6;
  look.verticalMargin = rowFlag ? 6 : 12;
  look.color = isCurrent ? ToolbarTheme::activeColor : ToolbarTheme::inactiveColor;
  look.hoverColor = isCurrent ? ToolbarTheme::activeColor : ToolbarTheme::hoverInactiveColor;
  engine::Engine* w = &window;
  std::weak_ptr<models::FFI> weak = ffi;
  // The press handler holds the session weakly and does nothing once it is gone; the engine is
  // held by plain pointer and must outlive the button.
  auto button = new IconMenuButton(window, look, [w, id, weak, index, rowFlag] {
    if (auto session = weak.lock()) onPressed(*w, id, session, index, rowFlag);
  });
  button->setObjectName(QString("monitorButton:%1").arg(index));
  return button;
}

// Adds the button for all monitors last, and only when the peer supports several sessions and has
// more than one display.
QWidget* monitorList(engine::Engine& window, const std::string& id, const std::shared_ptr<models::FFI>& ffi,
                     bool rowFlag) {
  auto row = new QWidget;
  row->setObjectName("monitorList");
  auto layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  const models::PeerInfo& pi = *ffi->ffiModel->pi;
  const int count = int(pi.displays.size());
  for (int i = 0; i < count; ++i) layout->addWidget(monitorButton(window, id, ffi, i, rowFlag));
  if (pi.isSupportMultiUiSession && count > 1) layout->addWidget(monitorButton(window, id, ffi, -1, rowFlag));
  return row;
}

// The handler keeps just the session's id. The setting is written as "Y" or "N" by a spawned task,
// so the click does not wait for it.
QWidget* chooseDisplayBehavior(engine::Engine& window, const std::shared_ptr<models::FFI>& ffi) {
  const bool on = individualWindows(window, *ffi);
  engine::Engine* w = &window;
  const QUuid sessionId = ffi->sessionId;
  return new CkbMenuButton(ffi, menuText(QString::fromStdString(common::translate(window, "Show displays as individual windows"))),
                           on, [w, sessionId](std::optional<bool> value) {
                             if (!value) return;
                             engine::spawn(models::platformFFI(*w).ffiBind().sessionSetDisplaysAsIndividualWindows(
                                 sessionId, *value ? "Y" : "N"));
                           });
}

// Called at each opening of the menu, so the list and the check box show the state of that moment.
// The divider and the check box appear only where separate windows are possible.
std::vector<QWidget*> monitorSubmenu(engine::Engine& window, const std::string& id,
                                     const std::shared_ptr<models::FFI>& ffi) {
  std::vector<QWidget*> items{monitorList(window, id, ffi, false)};
  if (ffi->ffiModel->pi->isSupportMultiUiSession) {
    items.push_back(menuDivider());
    items.push_back(chooseDisplayBehavior(window, ffi));
  }
  return items;
}

// The picture turned for a bar on a side edge: three quarter turns on the right, one on the left.
QPixmap turned(const QPixmap& picture, ToolbarEdge edge) {
  // Turning by a quarter swaps the picture's sides, which is why monitorMenu() also swaps the
  // button's width and height.
  if (isHorizontal(edge)) return picture;
  return picture.transformed(QTransform().rotate(edge == ToolbarEdge::right ? 270 : 90));
}

}  // namespace

// Scales the bounds to 24 high, three quarters of the miniature, with a margin of 4 around. For
// bounds of 3840 by 1080 with two 1920 wide displays, s is 24 / 1080, each tile is about 42.7 by
// 24, the second starts at about 46.7, and the whole is about 93.3 by 32.
MonitorLayout monitorLayout(const std::optional<QRectF>& bounds, const std::vector<models::Display>& displays) {
  MonitorLayout layout;
  // Missing or empty bounds return a layout without tiles, which also keeps the division by the
  // height below from dividing by zero.
  if (!bounds || bounds->width() <= 0 || bounds->height() <= 0) return layout;
  const QRectF r = *bounds;
  const double s = kMiniatureHeight / r.height() * 0.75;
  const double m = (kMiniatureHeight - r.height() * s) / 2;
  for (const models::Display& display : displays) {
    // Sizes are divided by a scale above 1: a display 3840 wide at scale 2 counts as 1920. The
    // position is not divided.
    const double k = display.scale > 1 ? display.scale : 1;
    const double w = std::trunc(display.width / k) * s;
    const double h = std::trunc(display.height / k) * s;
    const QRectF box((display.x - r.left()) * s + m, (display.y - r.top()) * s + m, w, h);
    // A display without an area still gets a tile, unnumbered, so that the tile's index stays
    // equal to the display's index.
    layout.tiles.push_back({box, w > 0 && h > 0});
  }
  layout.size = QSizeF(r.width() * s + 2 * m, r.height() * s + 2 * m);
  return layout;
}

// total_ and current_ are read from the members, since the parameters have been moved from, so
// window_, id_ and ffi_ must be declared before them. Both are a snapshot: label(), tooltip() and
// next() do not see later changes.
MonitorCycle::MonitorCycle(engine::Engine& window, std::string id, std::shared_ptr<models::FFI> ffi)
    : window_(window), id_(std::move(id)), ffi_(std::move(ffi)),
      total_(int(ffi_->ffiModel->pi->displays.size())), current_(currentDisplay(window_, id_)) {}

std::string MonitorCycle::label() const { return inRange() ? std::to_string(current_ + 1) : "*"; }

// For the second of three displays the translated text is followed by " (2/3)".
std::string MonitorCycle::tooltip() const {
  return common::translate(window_, "Switch display") + " (" + label() + "/" + std::to_string(total_) + ")";
}

// Wraps at the end: from index 2 of 3, (2 + 1) % 3 gives 0. A current index out of range counts as
// -1, so the first step goes to display 0. It never chooses all monitors, and with one display or
// none it does nothing.
void MonitorCycle::next() {
  if (total_ <= 1) return;
  const int next = (((inRange() ? current_ : -1) + 1) % total_ + total_) % total_;
  const models::PeerInfo& pi = *ffi_->ffiModel->pi;
  if (pi.isSupportMultiUiSession && individualWindows(window_, *ffi_)) {
    common::openMonitorInNewTabOrWindow(window_, next, id_, pi);
    return;
  }
  common::openMonitorInTheSameTab(next, *ffi_, pi, {.updateCursorPos = false});
}

// Outside privacy mode the state is empty and switching is allowed at once; otherwise the decision
// depends on the peer and on the privacy mode in use.
bool displaySwitchAllowed(engine::Engine& window, const std::string& id, const models::FFI& ffi) {
  const std::string& privacy = shared_state::PrivacyModeState.find(window, id).get();
  return privacy.empty() || toolbar::allowDisplaySwitchInPrivacyMode(window, *ffi.ffiModel->pi, privacy);
}

// Returns null with fewer than two displays, so the caller must check before adding it to the bar.
QWidget* mainMonitorSwitchButton(engine::Engine& window, const std::string& id, std::shared_ptr<models::FFI> ffi) {
  auto cycle = std::make_shared<MonitorCycle>(window, id, ffi);
  if (cycle->total() < 2) return nullptr;
  IconButtonLook look;
  look.icon = switcherPicture(cycle->label(), 32, 11, Qt::white, Qt::black);
  look.tooltip = cycle->tooltip();
  look.color = ToolbarTheme::activeColor;
  look.hoverColor = ToolbarTheme::activeColor;
  auto button = new IconMenuButton(window, look, [cycle] { cycle->next(); });
  button->setObjectName("mainMonitorSwitch");
  // The constructor treats its tooltip as a translation key, but this text is already translated
  // and numbered, so it is set again as it stands.
  button->setToolTip(QString::fromStdString(cycle->tooltip()));
  return button;
}

// Needs both options on, the one for the main toolbar as well as its own, then more than one
// display and leave to switch in privacy mode. Returns null otherwise.
QWidget* minimizedMonitorSwitchButton(engine::Engine& window, const std::string& id, std::shared_ptr<models::FFI> ffi) {
  if (!common::mainGetLocalBoolOptionSync(window, "allow-monitor-switch-main-toolbar") ||
      !common::mainGetLocalBoolOptionSync(window, "allow-monitor-switch-min-toolbar")) {
    return nullptr;
  }
  auto cycle = std::make_shared<MonitorCycle>(window, id, ffi);
  if (cycle->total() <= 1 || !displaySwitchAllowed(window, id, *ffi)) return nullptr;
  auto button = new QPushButton;
  button->setObjectName("minimizedMonitorSwitch");
  button->setFlat(true);
  button->setIcon(QIcon(switcherPicture(cycle->label(), 20, 9, ToolbarTheme::activeColor, Qt::white)));
  button->setIconSize(QSize(20, 20));
  button->setFixedSize(20, 20);
  button->setToolTip(QString::fromStdString(cycle->tooltip()));
  button->setStyleSheet("QPushButton { border: none; padding: 0; background: transparent; }"
                        " QPushButton:hover { background: rgba(72, 157, 250, 38); }");
  QObject::connect(button, &QPushButton::clicked, button, [cycle] { cycle->next(); });
  return button;
}

// Gives either the whole row of monitor buttons or one button that opens them as a menu, depending
// on the user's default option.
QWidget* monitorMenu(engine::Engine& window, const std::string& id, std::shared_ptr<models::FFI> ffi,
                     ToolbarEdge toolbarEdge) {
  if (models::platformFFI(window).ffiBind().mainGetUserDefaultOption("show_monitors_toolbar") == "Y") {
    return monitorList(window, id, ffi, true);
  }
  const MonitorLayout layout = monitorLayout(ffi->ffiModel->globalDisplaysRect(), displaysOf(*ffi));
  IconButtonLook look;
  // The current display is darkened with translucent black rather than filled with the active
  // colour, since the submenu button's box already has that colour. This picture is drawn once,
  // while the menu's content is made anew at each opening.
  look.icon = turned(miniature(layout, currentDisplay(window, id), QColor(0, 0, 0, 97)), toolbarEdge);
  look.width = int(std::ceil(layout.size.width()));
  // On a side edge the miniature's length runs along the bar, so it becomes the button's height.
  if (!isHorizontal(toolbarEdge)) std::swap(look.width, look.height);
  look.tooltip = "Select Monitor";
  engine::Engine* w = &window;
  auto getter = [w, id, ffi](IconSubmenuButton&) { return monitorSubmenu(*w, id, ffi); };
  // The submenu's own style: 6 at the sides, nothing above and below.
  const material_mod_popup_menu::MenuStyle style{.padding = QMargins(6, 0, 6, 0)};
  auto button = new IconSubmenuButton(window, ffi, getter, look, style);
  button->setObjectName("monitorMenu");
  return button;
}

}  // namespace remote_toolbar
