#pragma once
// Small view builders shared by the screens: icon tints, disabled text, views of a later result, radio rows and
// the application icon.
#include <QColor>
#include <QDebug>
#include <QElapsedTimer>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

namespace common {

// A colour filter with the source-in blend mode, as vector icons are tinted.
struct ColorFilter {
  QColor color;
  QPainter::CompositionMode mode = QPainter::CompositionMode_SourceIn;
  QPixmap apply(const QPixmap& icon) const;
};
std::optional<ColorFilter> svgColor(std::optional<QColor> color);

// The large-title text colour at 60 % opacity when not enabled; none when enabled or when the view has no theme.
std::optional<QColor> disabledTextColor(const QWidget* view, bool enabled);

// Logs a failed operation's error at most once a second.
void logFutureError(const QString& error);

// A view that shows what the builder makes of the operation's result once there is one other than none;
// before that, for none and after a failure (logged) it stays empty.
template <typename T>
QWidget* futureBuilder(QCoro::Task<std::optional<T>> operation, std::function<QWidget*(const T&)> builder) {
  auto view = new QWidget;
  auto layout = new QVBoxLayout(view);
  layout->setContentsMargins(0, 0, 0, 0);
  QPointer<QWidget> target(view);
  operation.then(
      [target, builder](std::optional<T> result) {
        if (!target || !result) return;
        if (QWidget* content = builder(*result)) target->layout()->addWidget(content);
      },
      [](const std::exception& error) { logFutureError(error.what()); });
  return view;
}

// A list row with its radio control at the trailing end, compact.
QWidget* getRadio(QWidget* title, const std::string& value, const std::string& groupValue,
                  std::function<void(const std::string&)> onChanged, bool dense = true);

// The application icon from "assets/icon.png" at size by size, else from "assets/icon.svg".
QPixmap loadIcon(int size, const QString& assetsDir = QString());

}  // namespace common
