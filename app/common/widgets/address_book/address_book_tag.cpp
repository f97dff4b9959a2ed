/*
 * Draws a tag as a coloured chip and offers the menu that renames, recolours or deletes it.
 * chipLook gathers text, colour and state, chipSize measures that look and paintChip draws it, so
 * size and drawing must use the same paddings. AddressBookTag joins these into a widget: it reads
 * a shared selection, repaints when that changes, and reports taps through a callback instead of
 * changing the selection itself. Menu actions start changes in the model and do not wait for them.
 */
#include "common/widgets/address_book/address_book_tag.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <algorithm>

#include "common/plain_tool_tip.h"
#include "common/common.h"
#include "models/global_ffi.h"
#include "common/widgets/address_book/menu_entry.h"
#include "common/widgets/address_book/model_change.h"
#include "common/widgets/dialog/color_picker_dialog.h"
#include "common/widgets/dialog/rename_dialog.h"
#include "common/widgets/peers_view_controls.h"
#include "desktop/widgets/material_mod_popup_menu.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/ui_tasks.h"
#include "models/ab_model.h"
#include "models/model.h"

namespace address_book_tag {

namespace {

constexpr int kPadding = 6;
constexpr int kDot = 8;
constexpr int kDotGap = 4;
constexpr int kRadius = 4;

using models::abModel;

// After the dialog or menu has closed: the chip's own menu, when still open, closes too.
void closeMenuLater(engine::Engine& window, std::shared_ptr<QPointer<QWidget>> menuItem) {
  // Posted, so it runs after the current handler has returned. The QPointer turns null once the
  // menu's widget is destroyed, which makes closing an already closed menu harmless.
  engine::post(&window, [menuItem] {
    if (*menuItem) material_mod_popup_menu::closeMenuOf(*menuItem);
  });
}

// The tag name is passed by value because it is used again after the dialog, when the caller's
// string may no longer exist.
QCoro::Task<> changeColor(engine::Engine& window, std::string tagName) {
  auto alive = engine::guard(window);
  engine::Engine* w = &window;
  const uint32_t start = abModel(*w).getCurrentAbTagColor(tagName);
  const uint32_t chosen = co_await alive(dialog::colorPickerDialog(*w, start));
  // Ending with the starting colour writes nothing to the model.
  if (chosen != start) engine::spawn(address_book::unawaited(abModel(*w).setTagColor(tagName, chosen)));
}

}  // namespace

// "Untagged" is not a real tag: it is shown translated and without a dot, while other tags appear
// as stored. The colour is looked up by the untranslated name.
ChipLook chipLook(engine::Engine& window, const std::string& tagName, bool selected) {
  const bool untagged = tagName == kUntagged;
  return {QString::fromStdString(untagged ? common::translate(window, kUntagged) : tagName),
          QColor::fromRgba(abModel(window).getCurrentAbTagColor(tagName)), selected, !untagged};
}

// A text 40 pixels wide with a dot needs 12 + 12 + 40 + 2 = 66 pixels, without a dot 54. Anything
// above maxWidth is cut to it, and paintChip then shortens the text.
QSize chipSize(const QFontMetrics& metrics, const ChipLook& look, int maxWidth) {
  // A little slack: the advance is rounded, the elision measures exactly.
  const int width = 2 * kPadding + (look.dot ? kDot + kDotGap : 0) + metrics.horizontalAdvance(look.text) + 2;
  return {std::min(width, maxWidth), metrics.height() + 8};
}

// A selected chip is filled with the tag's colour and has a white dot and text; an unselected one
// keeps the window colour and shows the tag's colour in the dot alone. The painter's state is
// restored for the caller.
void paintChip(QPainter& painter, const QRect& rect, const ChipLook& look, const QPalette& palette) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(look.selected ? look.color : palette.color(QPalette::Window));
  painter.drawRoundedRect(rect, kRadius, kRadius);
  int left = rect.left() + kPadding;
  if (look.dot) {
    painter.setBrush(look.selected ? QColor(Qt::white) : look.color);
    // center() gives a whole pixel, and the added half moves to that pixel's middle. In a chip 25
    // high the dot starts at 12 - 4 + 0.5 = 8.5, leaving 8.5 above and below.
    painter.drawEllipse(QRectF(left, rect.center().y() - kDot / 2.0 + 0.5, kDot, kDot));
    left += kDot + kDotGap;
  }
  painter.setPen(look.selected ? QColor(Qt::white) : palette.color(QPalette::WindowText));
  // QRect::right() is the last pixel inside, one less than left plus width, hence the + 1. For the
  // 66-pixel chip, 65 - 6 - 18 + 1 = 42: the text's 40 and the slack of 2.
  const QRect textRect(left, rect.top(), rect.right() - kPadding - left + 1, rect.height());
  painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                   painter.fontMetrics().elidedText(look.text, Qt::ElideRight, textRect.width()));
  painter.restore();
}

// Returns the message to show, or nothing when the name is acceptable. Outer spaces are ignored,
// and the tag's present name passes although it is in the list, so confirming without a change is
// no error.
std::optional<std::string> renameError(engine::Engine& window, const std::string& tagName, const std::string& typed) {
  const std::string name = QString::fromStdString(typed).trimmed().toStdString();
  if (name.empty()) return common::translate(window, "Can not be empty");
  const std::vector<std::string>& tags = abModel(window).currentAbTags();
  if (name != tagName && std::find(tags.begin(), tags.end(), name) != tags.end()) {
    return common::translate(window, "Already exists");
  }
  return std::nullopt;
}

void showTagMenu(engine::Engine& window, const std::string& tagName, QPoint globalPosition) {
  engine::Engine* w = &window;
  // The callbacks are created before the menu exists, so they share this empty holder, which is
  // filled once the menu is open.
  auto menuItem = std::make_shared<QPointer<QWidget>>();
  auto rename = [w, tagName, menuItem] {
    auto submit = [w, tagName, menuItem](const std::string& newName) {
      // An unchanged name skips the model but still closes the menu.
      if (newName != tagName) engine::spawn(address_book::unawaited(abModel(*w).renameTag(tagName, newName)));
      closeMenuLater(*w, menuItem);
    };
    dialog::renameDialog(*w, tagName, submit,
                         {.validator = [w, tagName](const std::string& typed) { return renameError(*w, tagName, typed); },
                          .onCancel = [w, menuItem] { closeMenuLater(*w, menuItem); }});
  };
  auto recolor = [w, tagName] { engine::spawn(changeColor(*w, tagName)); };
  auto remove = [w, tagName, menuItem] {
    engine::spawn(address_book::unawaited(abModel(*w).deleteTag(tagName)));
    closeMenuLater(*w, menuItem);
  };
  popup_menu::MenuEntries entries{address_book::getEntry(common::translate(window, "Rename"), rename),
                                  address_book::getEntry(common::translate(window, "Change Color"), recolor),
                                  address_book::getEntry(common::translate(window, "Delete"), remove)};
  const std::vector<QWidget*> items = peer_tab_page::openEntriesMenu(window, entries, globalPosition);
  // One entry is enough to find the menu it belongs to. If no entries came back, the holder stays
  // null and closeMenuLater does nothing.
  if (!items.empty()) *menuItem = items.front();
}

}  // namespace address_book_tag

// The selection must not be null, as it is listened to at once. It is held as const: changes go
// through onSelect, and the listener then repaints the chip.
AddressBookTag::AddressBookTag(engine::Engine& window, std::string tagName, std::shared_ptr<const Selection> selection,
                               std::function<void()> onSelect, bool withMenu, QWidget* parent)
    : QWidget(parent),
      window_(window),
      tagName_(std::move(tagName)),
      selection_(std::move(selection)),
      onSelect_(std::move(onSelect)),
      withMenu_(withMenu),
      gestures_(this) {
  setCursor(Qt::PointingHandCursor);
  setToolTip(common::plainToolTip(QString::fromStdString(tagName_)));
  watching_ = selection_->listen([this] { update(); });
}

bool AddressBookTag::selected() const {
  const std::vector<std::string>& chosen = selection_->items();
  return std::find(chosen.begin(), chosen.end(), tagName_) != chosen.end();
}

bool AddressBookTag::menuOffered() const { return withMenu_ && tagName_ != address_book_tag::kUntagged; }

QSize AddressBookTag::sizeHint() const {
  // Names too long for 200 pixels are shortened when painted; the tooltip still carries the full
  // name.
  return address_book_tag::chipSize(fontMetrics(), address_book_tag::chipLook(window_, tagName_, selected()), 200);
}

void AddressBookTag::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  address_book_tag::paintChip(painter, rect(), address_book_tag::chipLook(window_, tagName_, selected()), palette());
}

void AddressBookTag::mousePressEvent(QMouseEvent* event) {
  // Handlers are put together anew for each press. Without an offered menu that handler stays
  // unset.
  ChipGestures::Handlers handlers{.tap = onSelect_};
  if (menuOffered()) {
    // Copies the window pointer and the name instead of capturing this, so the handler does not
    // depend on the chip.
    handlers.menu = [w = &window_, name = tagName_](QPoint at) { address_book_tag::showTagMenu(*w, name, at); };
  }
  // A press the gestures do not take goes to QWidget, which ignores it and so lets it reach the
  // parent.
  if (!gestures_.press(event, std::move(handlers))) QWidget::mousePressEvent(event);
}

void AddressBookTag::mouseReleaseEvent(QMouseEvent* event) {
  // Tells the gestures whether the pointer is still over the chip at release.
  if (!gestures_.release(event, rect().contains(event->position().toPoint()))) QWidget::mouseReleaseEvent(event);
}
