#pragma once
// The toolbar's surfaces: a colour that moves to each new value over the change time, and the elevation-3
// shadow in the theme's shadow colour.
#include <QColor>
#include <QObject>
#include <QVariantAnimation>
#include <QWidget>

namespace remote_toolbar {

// A colour shown by a widget: a new target starts a 200 ms move from what is drawn now; the widget is drawn
// again on every step.
class ColorFade : public QObject {
 public:
  ColorFade(QWidget* owner, const QColor& start);
  // What to draw now.
  QColor value() const;
  // Moves towards the colour; nothing when it is the target already.
  void to(const QColor& color);

 private:
  QVariantAnimation* animation_;
  QColor target_;
};

// Puts the elevation-3 shadow under the widget, in the theme's shadow colour of its window.
void addElevation3Shadow(QWidget* widget, const QColor& shadow);

}  // namespace remote_toolbar
