/*
 * Builds the popup menu that lists the tabs with hidden chips, and decides when its button is
 * offered. A press stores its position in pressed_, and the tap that follows runs openMenu(),
 * which puts a TabListEntry for each tab found in hiddenKeys_ into a menu item. The entry handles
 * clicks on its close glyph, while the item around it handles the choice of the tab. The hidden
 * keys come in through setHiddenKeys(), so the menu is only as current as the last call.
 */
#include "desktop/widgets/tab_list_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "common/overlay_host.h"
#include "desktop/widgets/material_mod_popup_menu.h"
#include "engine/engine.h"
#include "engine/ui_tasks.h"

namespace desktop {
namespace {

constexpr int kEntryWidth = 220;
constexpr int kGlyphBox = 16;
const QColor kRed(0xFFE53935);

bool listsTabs(common::DesktopTabType type) {
  switch (type) {
    case common::DesktopTabType::remoteScreen:
    case common::DesktopTabType::fileTransfer:
    case common::DesktopTabType::viewCamera:
    case common::DesktopTabType::portForward:
    case common::DesktopTabType::cm: return true;
    default: return false;
  }
}

// The content of one entry: its text, and while hovered the close glyph of a tab that has onClose, red under
// the pointer; a click on the glyph closes the tab and the menu, any other click goes to the menu item.
class TabListEntry : public QWidget {
 public:
  TabListEntry(const QString& text, std::function<void()> closeTab) : closeTab_(std::move(closeTab)) {
    setObjectName("tabListEntry");
    setFixedHeight(kTabListEntryHeight);
    setMinimumWidth(kEntryWidth);
    // Without tracking, move events come only while a button is held, and the glyph could not turn
    // red under a hovering pointer.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    auto row = new QHBoxLayout(this);
    // The right margin keeps the text off the glyph: 16 + 8 pixels are reserved, so 8 stay free
    // between them.
    row->setContentsMargins(0, 0, kGlyphBox + 8, 0);
    label_ = new QLabel(text);
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(label_);
  }
  QString text() const { return label_->text(); }
  QRect glyphRect() const { return QRect(width() - kGlyphBox, (height() - kGlyphBox) / 2, kGlyphBox, kGlyphBox); }
  bool glyphShown() const { return hover_ && closeTab_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!glyphShown()) return;
    QPainter painter(this);
    paintGlyph(painter, common::Glyph::close, glyphRect(), overGlyph_ ? kRed : palette().color(QPalette::WindowText));
  }
  void enterEvent(QEnterEvent*) override { setHover(true, overGlyph_); }
  void leaveEvent(QEvent*) override { setHover(false, false); }
  void mouseMoveEvent(QMouseEvent* event) override {
    setHover(true, glyphRect().contains(event->position().toPoint()));
    event->ignore();
  }
  // An unaccepted press goes on to the parent, so the menu item sees clicks beside the glyph; a
  // press on the glyph stops here.
  void mousePressEvent(QMouseEvent* event) override { event->setAccepted(onGlyph(*event)); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (!onGlyph(*event)) {
      event->ignore();
      return;
    }
    // Closing the menu may destroy this entry, and closeTab_ with it, so the callback runs from a
    // local copy.
    auto closeTab = closeTab_;
    material_mod_popup_menu::closeMenuOf(this);
    closeTab();
  }

 private:
  bool onGlyph(const QMouseEvent& event) const {
    return closeTab_ && event.button() == Qt::LeftButton && glyphRect().contains(event.position().toPoint());
  }
  void setHover(bool hover, bool overGlyph) {
    hover_ = hover;
    overGlyph_ = overGlyph;
    update();
  }
  QLabel* label_;
  std::function<void()> closeTab_;
  bool hover_ = false;
  bool overGlyph_ = false;
};

}  // namespace

// A key whose tab is gone does not count, so stale keys alone cannot offer a button with an empty
// menu.
bool offersTabList(const common::DesktopTabController& controller, const std::vector<std::string>& invisibleTabKeys) {
  const common::DesktopTabState& state = controller.state.get();
  if (state.tabs.size() <= 1 || !listsTabs(controller.tabType)) return false;
  return std::any_of(invisibleTabKeys.begin(), invisibleTabKeys.end(), [&](const std::string& key) {
    return std::any_of(state.tabs.begin(), state.tabs.end(), [&](const common::TabInfo& t) { return t.key == key; });
  });
}

TabListButton::TabListButton(engine::Engine& window, std::shared_ptr<common::DesktopTabController> controller,
                             LabelGetter labelGetter)
    : ActionIcon(window,
                 {.icon = common::Glyph::dropDown,
                  .onTap = [this] { openMenu(); },
                  .onTapDown = [this](QPoint at) { pressed_ = at; },
                  .iconSize = 12,
                  .boxSize = 27}),
      window_(window),
      controller_(std::move(controller)),
      labelGetter_(std::move(labelGetter)) {
  setObjectName("tabListButton");
}

// The numbers count over all tabs, not over the hidden ones: with tabs a, b, c and d, of which b
// and d are hidden, the texts start with "2. " and "4. ".
std::vector<std::string> TabListButton::entryTexts() const {
  std::vector<std::string> texts;
  const auto& tabs = controller_->state.get().tabs;
  for (size_t i = 0; i < tabs.size(); ++i) {
    if (std::find(hiddenKeys_.begin(), hiddenKeys_.end(), tabs[i].key) == hiddenKeys_.end()) continue;
    std::string label = labelGetter_ ? labelGetter_(tabs[i].key)->get() : tabs[i].label;
    texts.push_back(std::to_string(i + 1) + ". " + label);
  }
  return texts;
}

void TabListButton::openMenu() {
  common::OverlayHost* overlay = common::windowOverlay(window_);
  if (!overlay) return;
  // Held weakly, so an open menu does not keep the controller alive; a choice made after it is
  // gone does nothing.
  std::weak_ptr<common::DesktopTabController> weak = controller_;
  std::vector<std::string> texts = entryTexts();
  std::vector<QWidget*> items;
  size_t row = 0;
  for (const common::TabInfo& tab : controller_->state.get().tabs) {
    // The same test in the same order as in entryTexts() keeps texts[row] in step with the tab.
    // Changing one loop alone would mix up the labels or read past the end.
    if (std::find(hiddenKeys_.begin(), hiddenKeys_.end(), tab.key) == hiddenKeys_.end()) continue;
    std::string key = tab.key;
    auto choose = [weak, key] {
      if (auto controller = weak.lock()) controller->jumpToByKey(key);
    };
    auto entry = new TabListEntry(QString::fromStdString(texts[row++]), tab.onClose);
    items.push_back(new material_mod_popup_menu::PopupMenuItem(entry, choose, QMargins(12, 0, 8, 0)));
  }
  QWidget* covered = overlay->covered();
  auto anchor = material_mod_popup_menu::RelativeRect::fromPoint(covered->mapFromGlobal(pressed_), covered->size());
  engine::spawn(material_mod_popup_menu::showMenu(this, std::move(items), anchor));
}

}  // namespace desktop
