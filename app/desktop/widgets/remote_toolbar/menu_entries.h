#pragma once
// The toolbar's menu entries as plain records: the list builders make them afresh at every opening of a
// menu and the menus turn them into their buttons.
#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace toolbar {

// A plain entry (a divider when isDivider is set; the other fields are then ignored).
struct TTextMenu {
  // The entry's text as shown, translated.
  std::string label;
  // Made in place of the plain text when set: a view that follows a changing state.
  std::function<QWidget*()> labelView;
  // None: the entry is disabled.
  std::function<void()> action;
  std::function<QWidget*()> trailing;
  bool isDivider = false;
};

inline TTextMenu dividerEntry() { return TTextMenu{.isDivider = true}; }

// A check entry; without onToggle it is disabled.
struct TToggleMenu {
  std::string label;
  bool isChecked = false;
  std::function<void(std::optional<bool>)> onToggle;
};

// One choice of a group, selected when value equals the group's selected value.
template <typename T>
struct TRadioMenu {
  std::string label;
  T value;
  std::optional<T> selectedValue;
  std::function<void(std::optional<T>)> onSelect;
};

}  // namespace toolbar
