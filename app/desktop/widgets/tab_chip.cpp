/*
 * Draws one tab and turns mouse input into select, close and menu actions. configure() stores the
 * new settings, replaces the content widget and passes the hover state on to the close button;
 * painting and input then read the stored settings. The close button is a child widget that the
 * chip offers only while it is hovered and closable, and it keeps its own hover state for the
 * round highlight. Both classes hold the window weakly and skip painting once it is gone.
 */
#include "desktop/widgets/tab_chip.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointingDevice>
#include <memory>

#include "common/plain_tool_tip.h"
#include "common/common.h"
#include "common/theme.h"
#include "common/view_helpers.h"
#include "common/widgets/elided_label.h"
#include "common/widgets/title_bar_glyphs.h"
#include "desktop/widgets/right_menu.h"
#include "engine/engine.h"

namespace desktop {
namespace {

constexpr int kIconSize = 18;
constexpr int kCloseBox = 18;
constexpr int kInsetLeft = 10;
constexpr int kInsetRight = 5;
constexpr int kCloseGap = 10;
constexpr int kDividerInset = 10;
constexpr int kBorderWidth = 2;

// Main and install tabs are one pixel lower than the others.
int chipHeight(common::DesktopTabType type) { return type == common::DesktopTabType::main || type == common::DesktopTabType::install ? 27 : 28; }

// Presses from touch or a pen are told apart from real mouse presses here; an event without a
// device counts as a mouse press.
bool isMousePress(const QMouseEvent& event) {
  const QPointingDevice* device = event.pointingDevice();
  return !device || device->type() == QInputDevice::DeviceType::Mouse;
}

}  // namespace

// As wide as its content in the font it is shown with.
TabChip::TabChip(engine::Engine& window) : window_(&window) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  auto layout = new QHBoxLayout(this);
  // One pixel more on the right for the line after the chip.
  layout->setContentsMargins(kInsetLeft, 0, kInsetRight + 1, 0);
  layout->setSpacing(kCloseGap);
  close_ = new ChipCloseButton(window, this);
  layout->addWidget(close_);
}

// Has to run before the chip shows anything useful, and may run any number of times.
void TabChip::configure(ChipConfig config) {
  config_ = std::move(config);
  setFixedHeight(chipHeight(config_.tabType));
  // The old content is deleted later, not at once, so an event handler of it that led to this
  // rebuild can still finish.
  if (content_) content_->deleteLater();
  content_ = makeContent();
  // Index 0 keeps the content in front of the close button that the constructor added.
  static_cast<QHBoxLayout*>(layout())->insertWidget(0, content_);
  // The hover state itself is unchanged, but the selection, closable flag and close action may be
  // new, and this hands them to the close button.
  setHover(hover_);
  update();
}

// Makes the icon and label with the colours of the current selection, so a change of selection
// needs a new configure().
QWidget* TabChip::makeContent() {
  if (!window_) return new QWidget;
  const common::TabbarTheme& theme = common::MyTheme::tabbar(*window_);
  const bool selected = isSelected();
  QLabel* icon = nullptr;
  // An icon is shown only when both variants are given; otherwise the pointer stays null and a
  // tabBuilder has to cope with that.
  if (config_.selectedIcon && config_.unselectedIcon) {
    icon = new QLabel;
    const QIcon& glyph = selected ? *config_.selectedIcon : *config_.unselectedIcon;
    common::ColorFilter tint{selected ? theme.selectedTabIconColor : theme.unselectedTabIconColor};
    icon->setPixmap(tint.apply(glyph.pixmap(kIconSize, kIconSize)));
    icon->setFixedSize(kIconSize, kIconSize);
  }
  const std::string text = config_.label ? config_.label->get() : std::string();
  const bool isMain = config_.tabType == common::DesktopTabType::main;
  // On the main window's tabs the label is a translation key and has no tooltip; elsewhere the
  // text is shown as it is, and the tooltip gives it in full when the label is cut.
  QString shown = QString::fromStdString(isMain ? common::translate(*window_, text) : text);
  auto label = new common::ElidedLabel(shown, config_.maxLabelWidth);
  labelView_ = label;
  label->setToolTip(isMain ? QString() : common::plainToolTip(shown));
  label->setAlignment(Qt::AlignCenter);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, selected ? theme.selectedTextColor : theme.unselectedTextColor);
  label->setPalette(palette);
  // Icon and label have no parent yet, so the builder must put them into the widget it returns.
  if (config_.tabBuilder) return config_.tabBuilder(config_.key, icon, label, common::TabThemeConf{kIconSize});
  auto content = new QWidget;
  auto row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(5);
  if (icon) row->addWidget(icon);
  row->addWidget(label);
  return content;
}

bool TabChip::closeButtonShown() const { return close_->offered(); }

void TabChip::setHover(bool hover) {
  hover_ = hover;
  // Moving onto the close button does not end the chip's hover, because Qt sends a parent no leave
  // event when the pointer enters its child.
  close_->setOffered(hover_ && config_.closable, isSelected(), config_.closeAction);
}

void TabChip::paintEvent(QPaintEvent*) {
  if (!window_) return;
  QPainter painter(this);
  const common::TabbarTheme& theme = common::MyTheme::tabbar(*window_);
  if (isSelected()) {
    painter.fillRect(rect(), theme.selectedTabBackgroundColor);
    if (config_.selectedBorderColor) {
      painter.fillRect(QRect(0, height() - kBorderWidth, width(), kBorderWidth), *config_.selectedBorderColor);
    }
  }
  if (showsDivider()) {
    // The line sits in the spare pixel column at the right edge. With 10 pixels left free above
    // and below, it is 8 pixels long on a 28-pixel chip.
    painter.fillRect(QRect(width() - 1, kDividerInset, 1, height() - 2 * kDividerInset), theme.dividerColor);
  }
}

void TabChip::enterEvent(QEnterEvent*) { setHover(true); }
void TabChip::leaveEvent(QEvent*) { setHover(false); }

void TabChip::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() == Qt::LeftButton) pressed_ = true;
  if (event->button() == Qt::RightButton && isMousePress(*event) && config_.tabMenuBuilder && window_) {
    // Copies, so the menu's builder does not depend on config_, which a rebuild may replace.
    TabMenuBuilder builder = config_.tabMenuBuilder;
    std::string key = config_.key;
    // The menu's builder needs a close function before showRightMenu has returned one. This shared
    // slot bridges the gap: close does nothing while the slot is empty and works once it is
    // filled, and it stays empty if no menu could be shown.
    auto closer = std::make_shared<std::function<void()>>();
    auto close = [closer] {
      if (*closer) (*closer)();
    };
    *closer = tabbar_widget::showRightMenu(*window_, [builder, key, close] { return builder(key, close); },
                                           event->globalPosition().toPoint());
  }
}

// Drags that start on a chip stop here, so they never move the window.
void TabChip::mouseMoveEvent(QMouseEvent* event) { event->accept(); }

void TabChip::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  // A click needs both halves: a left press that began on this chip and a left release still
  // inside it. Dragging off before the release cancels it.
  bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  // Releasing any button clears the flag, and it is cleared before the action runs.
  pressed_ = false;
  if (click && config_.tapAction) config_.tapAction();
}

ChipCloseButton::ChipCloseButton(engine::Engine& window, QWidget* parent) : QWidget(parent), window_(&window) {
  setFixedSize(kCloseBox, kCloseBox);
}

// Called on each hover change and each configure(), so the state and the action always arrive
// together.
void ChipCloseButton::setOffered(bool offered, bool selected, std::function<void()> onClick) {
  offered_ = offered;
  selected_ = selected;
  onClick_ = std::move(onClick);
  update();
}

void ChipCloseButton::paintEvent(QPaintEvent*) {
  if (!offered_ || !window_) return;
  QPainter painter(this);
  const common::TabbarTheme& theme = common::MyTheme::tabbar(*window_);
  if (hover_) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.closeHoverColor);
    painter.drawEllipse(rect());
  }
  paintGlyph(painter, common::Glyph::close, QRectF(rect()), selected_ ? theme.selectedIconColor : theme.unselectedIconColor);
}

void ChipCloseButton::enterEvent(QEnterEvent*) {
  hover_ = true;
  update();
}

void ChipCloseButton::leaveEvent(QEvent*) {
  hover_ = false;
  update();
}

// While it offers nothing, presses belong to the chip.
void ChipCloseButton::mousePressEvent(QMouseEvent* event) { event->setAccepted(offered_); }

void ChipCloseButton::mouseReleaseEvent(QMouseEvent* event) {
  event->setAccepted(offered_);
  if (offered_ && onClick_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    // The call runs on a copy, because the action may lead to setOffered(), which replaces the
    // stored function while it is running.
    auto onClick = onClick_;
    onClick();
  }
}

}  // namespace desktop
