/*
 * Builds a combo box over two parallel lists, where the position of a shown value gives the key
 * that is reported when the user picks it.
 */
#include "desktop/pages/security_combo.h"

#include <algorithm>

namespace desktop_setting_page {

QComboBox* securityComboBox(const std::vector<std::string>& keys, const std::vector<std::string>& values,
                            const std::string& initialKey, std::function<void(const std::string&)> onChanged,
                            bool enabled) {
  auto combo = new QComboBox;
  combo->setFixedHeight(42);
  combo->setStyleSheet("QComboBox { font-size: 15px; border-radius: 8px; margin-bottom: 5px; }");
  for (const std::string& value : values) combo->addItem(QString::fromStdString(value));
  const auto found = std::find(keys.begin(), keys.end(), initialKey);
  combo->setCurrentIndex(found == keys.end() ? 0 : static_cast<int>(found - keys.begin()));
  combo->setEnabled(enabled);
  // The activated signal comes from user choices only, and also when the current entry is picked
  // again, so shown keeps the last index to drop such repeats.
  QObject::connect(combo, &QComboBox::activated, combo,
                   [combo, keys, values, onChanged = std::move(onChanged), shown = combo->currentIndex()](int index) mutable {
                     if (!combo->isEnabled() || index == shown || index < 0) return;
                     shown = index;
                     // The key of the first equal value.
                     const auto first = std::find(values.begin(), values.end(), values[index]);
                     // With values A, A, B and keys x, y, z, picking the second A finds position 0
                     // and reports x. This needs at least as many keys as values.
                     if (onChanged) onChanged(keys[first - values.begin()]);
                   });
  return combo;
}

}  // namespace desktop_setting_page
