#pragma once
// The rows of the group pane's left list: the device groups and users that the search leaves, with their labels,
// the signed-in user's mark and the selection, and what a tap on a row does to the selection.
#include <QColor>
#include <QString>
#include <vector>

#include "models/group_model.h"

namespace my_group {

struct AccessibleRow {
  bool isDeviceGroup = false;
  QString name;
  QString label;
  // A user row's circle: its colour and the label's first character in upper case (empty for an empty label).
  QColor circle;
  QString initial;
  bool me = false;
  bool selected = false;
  bool operator==(const AccessibleRow&) const = default;
};

// The visible device groups, then the visible users, each in the model's order; me is the signed-in user's name.
std::vector<AccessibleRow> visibleRows(const models::GroupModel& group, const std::string& me);
// Selects the row, or clears the selection when its name is the selected one.
void tapRow(models::GroupModel& group, const AccessibleRow& row);

}  // namespace my_group
