#pragma once
// Pieces the session dialogs share: the session's tag text, the title rows, the description and the
// icons of their buttons.
#include <QIcon>
#include <QString>
#include <QUuid>
#include <functional>
#include <string>

namespace engine {
class Engine;
class ViewBuilder;
}  // namespace engine

namespace dialog {

// The least width of a dialog's column of fields.
inline constexpr int kFieldsWidth = 320;

// The session id as tags carry it: the UUID without braces.
std::string sessionTag(const QUuid& sessionId);

// The password icon, then the already translated title.
void passwordTitleRow(engine::ViewBuilder& ui, const QString& title);
// The already translated title alone, at the title size.
void titleText(engine::ViewBuilder& ui, const QString& title);
// A wrapped description of at most maxLines lines at the point size.
void descriptionLabel(engine::ViewBuilder& ui, const std::string& key, const QString& text, int maxLines,
                      int pixelSize = 14);

QIcon personIcon();
QIcon closeIcon();
QIcon doneIcon();

}  // namespace dialog
