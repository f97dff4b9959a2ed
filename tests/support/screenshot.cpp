#include "support/screenshot.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QGraphicsOpacityEffect>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>
#include <algorithm>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "common/text_contrast.h"
#include "common/theme.h"
#include "common/widgets/chat_bubble_delegate.h"
#include "common/widgets/peer_card.h"
#include "desktop/pages/file_transfer_log_page.h"
#include "engine/engine.h"

namespace norvane_test {
namespace {

// The largest picture of a label that counts as an icon.
constexpr int kIconSide = 48;
constexpr int kLookFadeMs = 400;

// What a change of look starts has been drawn, its fades (200 ms) included.
void settleLook(QWidget& widget) {
  QElapsedTimer drawn;
  drawn.start();
  while (drawn.elapsed() < kLookFadeMs) QApplication::processEvents(QEventLoop::AllEvents, 20);
  widget.repaint();
  QApplication::processEvents();
}

void savePictureOf(const QImage& picture, const QString& path, const std::source_location& where) {
  if (!picture.save(path, "PNG")) {
    ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line())) << "cannot write " << path.toStdString();
  }
}

// Whether the widget is what the picture shows at the point, not something over it: the topmost widget there
// that takes the pointer is it, inside it, or (for a widget the pointer passes through) around it.
bool uncovered(QWidget& root, QWidget* widget, QPoint point) {
  QWidget* top = root.childAt(point);
  return top && (top == widget || widget->isAncestorOf(top) || top->isAncestorOf(widget));
}

std::string describe(QWidget* widget, const QString& text) {
  std::string kind = widget->metaObject()->className();
  if (!widget->objectName().isEmpty()) kind += " " + widget->objectName().toStdString();
  if (!text.isEmpty()) kind += " \"" + text.left(40).toStdString() + "\"";
  return kind;
}

// The text the widget shows, or an empty text; iconOnly when it shows only an icon.
QString shownText(QWidget* widget, bool& icon) {
  icon = false;
  if (auto label = qobject_cast<QLabel*>(widget)) {
    const QPixmap picture = label->pixmap();
    if (!picture.isNull()) {
      icon = picture.width() <= kIconSide * picture.devicePixelRatio() && picture.height() <= kIconSide * picture.devicePixelRatio();
      return {};
    }
    return label->text();
  }
  if (auto button = qobject_cast<QAbstractButton*>(widget)) {
    icon = button->text().isEmpty() && !button->icon().isNull();
    return button->text();
  }
  if (auto field = qobject_cast<QLineEdit*>(widget)) return field->echoMode() == QLineEdit::Normal ? field->text() : QString();
  if (auto box = qobject_cast<QComboBox*>(widget)) return box->currentText();
  if (auto edit = qobject_cast<QPlainTextEdit*>(widget)) return edit->toPlainText();
  if (auto edit = qobject_cast<QTextEdit*>(widget)) return edit->toPlainText();
  return {};
}

// Whether a parent cuts part of the place off (a row scrolled partly out of its strip, or sliding there).
bool clipped(QWidget& root, QWidget* widget, const QRect& place) {
  for (QWidget* w = widget->parentWidget(); w && w != &root; w = w->parentWidget()) {
    if (!QRect(w->mapTo(&root, QPoint(0, 0)), w->size()).contains(place)) return true;
  }
  return false;
}

// Whether the widget is drawn see-through (a picture of it stands in, or it fades in or out).
bool faded(QWidget& root, QWidget* widget) {
  for (QWidget* w = widget; w && w != &root; w = w->parentWidget()) {
    auto effect = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect());
    if (effect && effect->isEnabled() && effect->opacity() < 1.0) return true;
  }
  return false;
}

// Where the widget draws its text: a field's or box's inside, without its frame and arrow.
QRect textArea(QWidget* widget) {
  if (auto box = qobject_cast<QComboBox*>(widget)) {
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.editable = box->isEditable();
    return box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box).adjusted(2, 2, -2, -2);
  }
  if (qobject_cast<QLineEdit*>(widget)) return widget->rect().adjusted(3, 3, -3, -3);
  return widget->rect();
}

// The engine of the widget's window: above the widget or, for a top-level window, in the content view it holds.
engine::Engine* windowEngineOf(QWidget& widget) {
  if (engine::Engine* window = engine::Engine::of(&widget)) return window;
  for (QWidget* child : widget.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (engine::Engine* window = engine::Engine::of(child)) return window;
  }
  return nullptr;
}

}  // namespace

void savePicture(QWidget& widget, const QString& path, const std::source_location& where) {
  savePictureOf(widget.grab().toImage(), path, where);
}

std::vector<TextPlace> measuredPlaces(QWidget& root) {
  std::vector<TextPlace> places;
  auto measure = [&](QWidget* widget, const QRect& inWidget, double needed, const std::string& place) {
    const QRect rect(widget->mapTo(&root, inWidget.topLeft()), inWidget.size());
    if (rect.width() < 4 || rect.height() < 4 || !root.rect().contains(rect.center()) ||
        !uncovered(root, widget, rect.center()) || clipped(root, widget, rect)) {
      return;
    }
    places.push_back({place, rect, needed});
  };
  for (QWidget* widget : root.findChildren<QWidget*>()) {
    if (!widget->isVisibleTo(&root) || !widget->isEnabled() || faded(root, widget)) continue;
    // A peer card draws its texts and icon itself.
    if (auto card = dynamic_cast<PeerCard*>(widget)) {
      const std::string what = describe(widget, card->peer().id);
      measure(widget, card->titleRect(), common::kReadableContrast, what + " title");
      if (!peer_card::nameLine(*engine::Engine::of(card), card->peer()).isEmpty()) {
        measure(widget, card->nameRect(), common::kReadableContrast, what + " name line");
      }
      if (!card->noteRect().isEmpty()) measure(widget, card->noteRect(), common::kReadableContrast, what + " note");
      measure(widget, card->iconRect(), common::kIconContrast, what + " platform icon");
      continue;
    }
    // A chat list's delegate draws its day lines and bubbles.
    if (auto list = qobject_cast<QAbstractItemView*>(widget)) {
      if (auto bubbles = dynamic_cast<widgets::ChatBubbleDelegate*>(list->itemDelegate()); bubbles && list->model()) {
        for (int row = 0; row < list->model()->rowCount(); ++row) {
          const QModelIndex index = list->model()->index(row, 0);
          const QRect box = list->visualRect(index);
          if (!box.intersects(list->viewport()->rect())) continue;
          for (const auto& text : bubbles->drawnTexts(index, box)) {
            measure(list->viewport(), text.box, common::kReadableContrast, describe(list, text.text) + " " + text.what);
          }
        }
      }
    }
    // A transfer log's delegate draws its cards' texts.
    if (auto log = dynamic_cast<desktop::FileTransferLogPage*>(widget); log && log->currentWidget() == log->list()) {
      for (int row = 0; row < log->list()->model()->rowCount(); ++row) {
        for (const desktop::FileLogText& text : log->drawnTexts(row)) {
          measure(log->list()->viewport(), text.box, common::kReadableContrast,
                  describe(log, text.text) + " " + text.what);
        }
      }
    }
    bool icon = false;
    const QString text = shownText(widget, icon).trimmed();
    if (text.isEmpty() && !icon) continue;
    measure(widget, textArea(widget), icon ? common::kIconContrast : common::kReadableContrast, describe(widget, text));
  }
  return places;
}

std::vector<ContrastShortfall> contrastShortfalls(QWidget& root, const QImage& picture) {
  std::vector<ContrastShortfall> found;
  const double scale = picture.width() / std::max(1.0, double(root.width()));
  for (const TextPlace& place : measuredPlaces(root)) {
    const QRect inPicture(QPointF(place.rect.topLeft()).toPoint() * scale, place.rect.size() * scale);
    const double ratio = textContrastIn(picture, inPicture, common::contrastRatio);
    if (ratio + 0.005 < place.needed) found.push_back({place.place, place.rect, ratio, place.needed});
  }
  return found;
}

namespace {

// Draws the widget in each look of its window and fails the test for each shortfall of each picture; keeps the
// pictures as <name>.png and <name>-dark.png in the screens folder when asked to.
void drawInEachLook(QWidget& widget, const std::string& name, bool keep, const std::source_location& where) {
  const QString folder = QStringLiteral(NORVANE_SCREENS_DIR);
  if (keep) QDir().mkpath(folder);
  auto shoot = [&](const std::string& file) {
    const QImage picture = widget.grab().toImage();
    if (keep) savePictureOf(picture, folder + "/" + QString::fromStdString(file) + ".png", where);
    for (const ContrastShortfall& shortfall : contrastShortfalls(widget, picture)) {
      std::ostringstream said;
      said << "screen " << file << ": " << shortfall.place << " at " << shortfall.rect.x() << "," << shortfall.rect.y()
           << " " << shortfall.rect.width() << "x" << shortfall.rect.height() << " reads " << shortfall.ratio
           << ":1, needs " << shortfall.needed << ":1";
      ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line())) << said.str();
    }
  };
  engine::Engine* window = windowEngineOf(widget);
  if (!window) {
    ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
        << "screen " << name << ": no window engine above or inside the widget, so no dark look to draw";
    return shoot(name);
  }
  auto& mode = common::MyTheme::shell(*window).mode;
  const common::ThemeMode was = mode.get();
  for (common::ThemeMode look : {common::ThemeMode::light, common::ThemeMode::dark}) {
    mode.set(look);
    settleLook(widget);
    shoot(look == common::ThemeMode::dark ? name + "-dark" : name);
  }
  mode.set(was);
  settleLook(widget);
}

}  // namespace

void saveScreen(QWidget& widget, const std::string& name, const std::source_location& where) {
  drawInEachLook(widget, name, true, where);
}

void expectReadable(QWidget& widget, const std::string& name, const std::source_location& where) {
  drawInEachLook(widget, name, false, where);
}

double textContrastIn(const QImage& image, const QRect& rect, const std::function<double(QColor, QColor)>& ratio) {
  std::map<QRgb, int> counts;
  const QRect inside = rect.intersected(image.rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) ++counts[image.pixel(x, y) | 0xFF000000];
  }
  if (counts.empty()) return 1.0;
  const QRgb background =
      std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; })->first;
  double best = 1.0;
  for (const auto& [colour, count] : counts) best = std::max(best, ratio(QColor(colour), QColor(background)));
  return best;
}

}  // namespace norvane_test
