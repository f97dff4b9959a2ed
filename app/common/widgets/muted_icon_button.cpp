#include "common/widgets/muted_icon_button.h"

#include "common/text_contrast.h"
#include "common/theme.h"
#include "common/widgets/peer_icons.h"

namespace common {

MutedIconButton::MutedIconButton(engine::Engine& window, const QString& icon, int size, QTransform turn,
                                 QWidget* parent)
    : QToolButton(parent), window_(window), icon_(icon), size_(size), turn_(turn) {
  setAutoRaise(true);
  setIconSize(QSize(size, size));
  setStyleSheet("QToolButton { border: none; background: transparent; }");
  restyle();
  themeSubscription_ = MyTheme::shell(window_).mode.listen([this] { restyle(); });
}

void MutedIconButton::enterEvent(QEnterEvent* event) {
  QToolButton::enterEvent(event);
  hovered_ = true;
  restyle();
}

void MutedIconButton::leaveEvent(QEvent* event) {
  QToolButton::leaveEvent(event);
  hovered_ = false;
  restyle();
}

void MutedIconButton::restyle() {
  const ThemeData& look = MyTheme::themeOf(MyTheme::shell(window_).mode.get());
  QColor shown = look.text();
  if (!hovered_) {
    // A light grey: the text colour at a quarter, made stronger where that would not read on the page.
    QColor light = look.text();
    light.setAlpha(64);
    shown = composited(readableText(light, look.pageBackground, kIconContrast), look.pageBackground);
  }
  setIcon(QIcon(peer_icons::icon(icon_, size_, shown).transformed(turn_)));
}

}  // namespace common
