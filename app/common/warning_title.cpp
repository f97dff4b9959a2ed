#include "common/warning_title.h"

#include <QApplication>
#include <QLabel>
#include <QStyle>

#include "common/view_helpers.h"
#include "engine/reactive_view.h"

namespace common {

void warningTitleRow(engine::ViewBuilder& ui, const QString& title) {
  constexpr int kWarningIconSize = 28;
  const QColor warningRed(0xFFE53935);
  ui.row({}, [&] {
    auto icon = ui.add<QLabel>("warningIcon");
    QIcon glyph = QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
    ColorFilter red{warningRed};
    icon->setPixmap(red.apply(glyph.pixmap(kWarningIconSize, kWarningIconSize)));
    icon->setFixedSize(kWarningIconSize + 10, kWarningIconSize);
    ui.add<QLabel>("title")->setText(title);
    ui.stretch();
  });
}

}  // namespace common
