#pragma once
// The title row of the warning dialogs.
#include <QString>

namespace engine {
class ViewBuilder;
}

namespace common {

// The warning icon in red, then the text.
void warningTitleRow(engine::ViewBuilder& ui, const QString& title);

}  // namespace common
