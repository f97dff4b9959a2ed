#pragma once
// Menu entries of the toolbar's list builders turned into menu buttons, in list order.
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "desktop/widgets/remote_toolbar/menu_entries.h"

namespace models {
class FFI;
}

namespace remote_toolbar {

// The property that names an entry's button: its prefix and label.
inline constexpr const char* kEntryProperty = "toolbarEntry";

// A divider line, or a menu button named (kEntryProperty) prefix + label.
QWidget* textEntryWidget(const std::shared_ptr<models::FFI>& ffi, const toolbar::TTextMenu& entry,
                         const std::string& prefix);
std::vector<QWidget*> textEntryWidgets(const std::shared_ptr<models::FFI>& ffi,
                                       const std::vector<toolbar::TTextMenu>& entries, const std::string& prefix);
// A check-box menu button named (kEntryProperty) prefix + label.
QWidget* toggleEntryWidget(const std::shared_ptr<models::FFI>& ffi, const toolbar::TToggleMenu& entry,
                           const std::string& prefix);

}  // namespace remote_toolbar
