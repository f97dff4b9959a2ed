/*
 * Converts menu entry descriptions into button widgets and tags them with a property built from
 * prefix and label, so that a button can be found by its entry. The list version calls the single
 * one for each entry and keeps dividers in place.
 */
#include "desktop/widgets/remote_toolbar/text_entries.h"

#include "desktop/widgets/remote_toolbar/menu_buttons.h"

namespace remote_toolbar {

QWidget* textEntryWidget(const std::shared_ptr<models::FFI>& ffi, const toolbar::TTextMenu& entry,
                         const std::string& prefix) {
  if (entry.isDivider) return menuDivider();
  // A custom label view replaces just the visible text; the property below still uses entry.label.
  QWidget* label = entry.labelView ? entry.labelView() : menuText(QString::fromStdString(entry.label));
  QWidget* trailing = entry.trailing ? entry.trailing() : nullptr;
  auto button = new MenuButton(ffi, label, entry.action, trailing);
  button->setProperty(kEntryProperty, QString::fromStdString(prefix + entry.label));
  return button;
}

// The result has one widget per entry, dividers included, so indexes match the input list.
std::vector<QWidget*> textEntryWidgets(const std::shared_ptr<models::FFI>& ffi,
                                       const std::vector<toolbar::TTextMenu>& entries, const std::string& prefix) {
  std::vector<QWidget*> widgets;
  for (const toolbar::TTextMenu& entry : entries) widgets.push_back(textEntryWidget(ffi, entry, prefix));
  return widgets;
}

QWidget* toggleEntryWidget(const std::shared_ptr<models::FFI>& ffi, const toolbar::TToggleMenu& entry,
                           const std::string& prefix) {
  // An entry without onToggle passes an empty handler on to the button.
  auto button = new CkbMenuButton(ffi, menuText(QString::fromStdString(entry.label)), entry.isChecked, entry.onToggle);
  button->setProperty(kEntryProperty, QString::fromStdString(prefix + entry.label));
  return button;
}

}  // namespace remote_toolbar
