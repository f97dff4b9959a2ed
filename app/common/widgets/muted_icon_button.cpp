/*
 * Keeps a button's icon coloured to suit the hover state and the window's theme: the constructor,
 * the enter and leave handlers and the theme listener all end in restyle(), which reads both
 * afresh and renders the icon again.
 */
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
  // Must be set before restyle(), which chooses the colour by it.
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
  // Unhovered, a light grey: the text colour at a quarter, made stronger where that would not read on the page.
  const QColor shown = hovered_ ? look.text() : mutedOn(look.text(), 64, look.pageBackground, kIconContrast);
  // The turn is applied to the finished pixmap, after the icon has been drawn in its colour.
  setIcon(QIcon(peer_icons::icon(icon_, size_, shown).transformed(turn_)));
}

}  // namespace common
