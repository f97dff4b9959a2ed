/*
 * Adds a row with a red warning icon and a title to the view being built, with the stretch after
 * them keeping both at the leading edge.
 */
#include "common/warning_title.h"

#include <QLabel>

#include "common/widgets/material_icons.h"
#include "engine/reactive_view.h"

namespace common {

void warningTitleRow(engine::ViewBuilder& ui, const QString& title) {
  constexpr int kWarningIconSize = 28;
  const QColor warningRed(0xFFE53935);
  ui.row({}, [&] {
    auto icon = ui.add<QLabel>("warningIcon");
    icon->setPixmap(materialIcon(MaterialIcon::warning, warningRed, kWarningIconSize).pixmap(kWarningIconSize));
    // The label is 10 pixels wider than its picture, 38 for 28, which leaves the gap before the
    // title.
    icon->setFixedSize(kWarningIconSize + 10, kWarningIconSize);
    ui.add<QLabel>("title")->setText(title);
    ui.stretch();
  });
}

}  // namespace common
