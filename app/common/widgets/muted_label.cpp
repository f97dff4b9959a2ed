#include "common/widgets/muted_label.h"

#include "common/text_contrast.h"
#include "common/theme.h"

namespace common {

MutedLabel::MutedLabel(engine::Engine& window, const QString& text, int pixelSize, QWidget* parent)
    : QLabel(text, parent), window_(window), pixelSize_(pixelSize) {
  setTextFormat(Qt::PlainText);
  restyle();
  themeSubscription_ = MyTheme::shell(window_).mode.listen([this] { restyle(); });
}

void MutedLabel::restyle() {
  const ThemeData& look = MyTheme::themeOf(MyTheme::shell(window_).mode.get());
  const QColor shown = mutedOn(look.text(), 128, look.pageBackground);
  // The window's own sheet colours every widget, so the colour goes into this label's sheet.
  setStyleSheet(QString("font-size: %1px; color: %2;").arg(pixelSize_).arg(shown.name()));
}

}  // namespace common
