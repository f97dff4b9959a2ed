#include "desktop/widgets/tab_list_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "common/theme.h"
#include "desktop/widgets/right_menu.h"
#include "desktop/widgets/tabbar_theme.h"
#include "engine/engine.h"

namespace desktop {
namespace {

constexpr int kEntryWidth = 220;
constexpr int kGlyphBox = 16;
const QColor kRed(0xFFE53935);

bool listsTabs(DesktopTabType type) {
  switch (type) {
    case DesktopTabType::remoteScreen:
    case DesktopTabType::fileTransfer:
    case DesktopTabType::viewCamera:
    case DesktopTabType::portForward:
    case DesktopTabType::cm: return true;
    default: return false;
  }
}

// One entry: its text, and while hovered the close glyph of a tab that has onClose.
class TabListEntry : public QWidget {
 public:
  TabListEntry(const QString& text, std::function<void()> choose, std::function<void()> closeTab)
      : choose_(std::move(choose)), closeTab_(std::move(closeTab)) {
    setObjectName("tabListEntry");
    setFixedHeight(kTabListEntryHeight);
    setMinimumWidth(kEntryWidth);
    setMouseTracking(true);
    auto row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12 + kGlyphBox, 0);
    label_ = new QLabel(text);
    row->addWidget(label_);
  }
  QString text() const { return label_->text(); }
  QRect glyphRect() const { return QRect(width() - 8 - kGlyphBox, (height() - kGlyphBox) / 2, kGlyphBox, kGlyphBox); }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!hover_) return;
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Highlight));
    if (closeTab_) paintGlyph(painter, Glyph::close, glyphRect(), overGlyph_ ? kRed : palette().color(QPalette::Text));
  }
  void enterEvent(QEnterEvent*) override { setHover(true, overGlyph_); }
  void leaveEvent(QEvent*) override { setHover(false, false); }
  void mouseMoveEvent(QMouseEvent* event) override { setHover(true, glyphRect().contains(event->position().toPoint())); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    if (closeTab_ && glyphRect().contains(event->position().toPoint())) {
      closeTab_();
    } else {
      choose_();
    }
  }

 private:
  void setHover(bool hover, bool overGlyph) {
    hover_ = hover;
    overGlyph_ = overGlyph;
    update();
  }
  QLabel* label_;
  std::function<void()> choose_;
  std::function<void()> closeTab_;
  bool hover_ = false;
  bool overGlyph_ = false;
};

}  // namespace

bool offersTabList(const DesktopTabController& controller, const std::vector<std::string>& invisibleTabKeys) {
  const DesktopTabState& state = controller.state.get();
  if (state.tabs.size() <= 1 || !listsTabs(controller.tabType)) return false;
  return std::any_of(invisibleTabKeys.begin(), invisibleTabKeys.end(), [&](const std::string& key) {
    return std::any_of(state.tabs.begin(), state.tabs.end(), [&](const TabInfo& t) { return t.key == key; });
  });
}

TabListButton::TabListButton(engine::Engine& window, std::shared_ptr<DesktopTabController> controller,
                             LabelGetter labelGetter)
    : ActionIcon(window,
                 {.icon = Glyph::dropDown,
                  .onTap = [this] { openMenu(); },
                  .onTapDown = [this](QPoint at) { pressed_ = at; },
                  .iconSize = 12,
                  .boxSize = 27}),
      window_(window),
      controller_(std::move(controller)),
      labelGetter_(std::move(labelGetter)) {
  setObjectName("tabListButton");
}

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
  auto closeMenu = std::make_shared<std::function<void()>>();
  std::weak_ptr<DesktopTabController> weak = controller_;
  std::vector<std::string> texts = entryTexts();
  std::vector<TabInfo> hidden;
  for (const TabInfo& tab : controller_->state.get().tabs) {
    if (std::find(hiddenKeys_.begin(), hiddenKeys_.end(), tab.key) != hiddenKeys_.end()) hidden.push_back(tab);
  }
  const common::ThemeData& look = common::MyTheme::themeOf(common::MyTheme::shell(window_).mode.get());
  QPalette palette;
  palette.setColor(QPalette::Window, look.dialogBackground);
  palette.setColor(QPalette::WindowText, common::MyTheme::tabbar(window_).selectedTextColor);
  palette.setColor(QPalette::Text, common::MyTheme::tabbar(window_).selectedTextColor);
  palette.setColor(QPalette::Highlight, look.hover);
  auto build = [texts, hidden, weak, closeMenu, palette]() -> QWidget* {
    auto menu = new QWidget;
    menu->setObjectName("tabListMenu");
    menu->setPalette(palette);
    menu->setAutoFillBackground(true);
    auto column = new QVBoxLayout(menu);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(0);
    for (size_t i = 0; i < hidden.size(); ++i) {
      std::string key = hidden[i].key;
      auto choose = [weak, key, closeMenu] {
        if (auto controller = weak.lock()) controller->jumpToByKey(key);
        if (*closeMenu) (*closeMenu)();
      };
      std::function<void()> closeTab;
      if (hidden[i].onClose) {
        closeTab = [onClose = hidden[i].onClose, closeMenu] {
          onClose();
          if (*closeMenu) (*closeMenu)();
        };
      }
      column->addWidget(new TabListEntry(QString::fromStdString(texts[i]), choose, closeTab));
    }
    return menu;
  };
  *closeMenu = tabbar_widget::showRightMenu(window_, build, pressed_);
}

}  // namespace desktop
