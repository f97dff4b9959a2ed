#pragma once
// Pieces the session dialogs share: the session's tag text, the icon title row, the description, the
// Cancel and OK pair with their icons, and showing a dialog without waiting for it.
#include <QIcon>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "engine/ui_tasks.h"

namespace engine {
class Engine;
class ViewBuilder;
}  // namespace engine

namespace dialog {

// The least width of a dialog's column of fields.
inline constexpr int kFieldsWidth = 320;

// The session id as tags carry it: the UUID without braces.
std::string sessionTag(const QUuid& sessionId);

enum class TitleIcon { password, warning };
// The icon, then the already translated title.
void iconTitleRow(engine::ViewBuilder& ui, TitleIcon icon, const QString& title);
// The already translated title alone, at the title size.
void titleText(engine::ViewBuilder& ui, const QString& title);
// A wrapped description of at most maxLines lines at the point size.
void descriptionLabel(engine::ViewBuilder& ui, const std::string& key, const QString& text, int maxLines,
                      int pixelSize = 14);

QIcon personIcon();
QIcon closeIcon();
QIcon doneIcon();
// "Cancel" outlined with the close icon, then "OK" with the done icon; a none action disables its button.
void cancelAndOkWithIcons(engine::ViewBuilder& ui, engine::Engine& window, std::function<void()> cancel,
                          std::function<void()> ok);

// Lets a shown dialog run on by itself; without an overlay nothing shows and nothing fails.
template <typename T>
void showDetached(QCoro::Task<std::optional<T>> shown) {
  engine::spawn([](QCoro::Task<std::optional<T>> t) -> QCoro::Task<> {
    try {
      co_await std::move(t);
    } catch (const std::exception&) {
      // No overlay to show the dialog on.
    }
  }(std::move(shown)));
}

}  // namespace dialog
