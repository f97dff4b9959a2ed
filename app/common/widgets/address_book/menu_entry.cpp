/*
 * Builds a menu button from a text and an action; the label is created once the menu supplies its
 * style.
 */
#include "common/widgets/address_book/menu_entry.h"

#include <QLabel>

namespace address_book {

std::shared_ptr<popup_menu::MenuEntryButton> getEntry(const std::string& text, std::function<void()> action) {
  auto entry = std::make_shared<popup_menu::MenuEntryButton>(
      [text](const popup_menu::TextStyle& style) -> QWidget* {
        auto label = new QLabel(QString::fromStdString(text));
        // By default QLabel detects rich text and would interpret markup instead of showing it.
        label->setTextFormat(Qt::PlainText);
        label->setStyleSheet(style.css());
        return label;
      },
      std::move(action));
  entry->dismissOnClicked = true;
  return entry;
}

}  // namespace address_book
