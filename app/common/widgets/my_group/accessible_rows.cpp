/*
 * Computes the list's rows afresh from the group model's data, search text and selection, and
 * writes a tap back into that selection. It keeps no state: a tap changes the model, and whoever
 * shows the rows asks for them again.
 */
#include "common/widgets/my_group/accessible_rows.h"

#include <QTextBoundaryFinder>
#include <map>

#include "common/formatting.h"

namespace my_group {

namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

// searchLower must already be in lower case, as only value is converted here.
bool contains(const std::string& value, const QString& searchLower) { return text(value).toLower().contains(searchLower); }

QString firstCharacterUpper(const QString& label) {
  if (label.isEmpty()) return {};
  // Cuts at a grapheme's end, not after one QChar, so a letter with a combining accent or a
  // surrogate pair stays whole.
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, label);
  const qsizetype end = graphemes.toNextBoundary();
  return label.left(end > 0 ? end : label.size()).toUpper();
}

bool isBlank(const std::string& value) { return text(value).trimmed().isEmpty(); }

}  // namespace

std::vector<AccessibleRow> visibleRows(const models::GroupModel& group, const std::string& me) {
  const QString search = text(group.searchAccessibleItemNameText.get()).toLower();
  const std::string& selected = group.selectedAccessibleItemName.get();
  const bool groupSelected = group.isSelectedDeviceGroup.get();
  std::vector<AccessibleRow> rows;
  for (const tovs::DeviceGroupPayload& deviceGroup : group.deviceGroups) {
    if (!search.isEmpty() && !contains(deviceGroup.name, search)) continue;
    AccessibleRow row;
    row.isDeviceGroup = true;
    row.name = row.label = text(deviceGroup.name);
    row.selected = groupSelected && selected == deviceGroup.name;
    rows.push_back(std::move(row));
  }
  // The first pass filters and counts labels, because a label's uniqueness is known only after the
  // last user. The pointers refer into group.users, which must not change before the second pass
  // ends.
  std::vector<const tovs::UserPayload*> users;
  std::map<std::string, int> labelCount;
  for (const tovs::UserPayload& user : group.users) {
    if (!search.isEmpty() && !contains(user.name, search) && !contains(user.displayNameOrName(), search)) continue;
    users.push_back(&user);
    ++labelCount[user.displayNameOrName()];
  }
  for (const tovs::UserPayload* user : users) {
    AccessibleRow row;
    row.name = text(user->name);
    row.label = text(user->displayNameOrName());
    // Two visible users shown as "Ann" become "Ann (@ann1)" and "Ann (@ann2)". Users hidden by the
    // search are not counted, and one with a blank display name keeps the plain label.
    if (labelCount[user->displayNameOrName()] > 1 && !isBlank(user->displayName)) {
      row.label = text(user->displayName) + " (@" + row.name + ")";
    }
    row.circle = QColor::fromRgba(common::str2color(user->name, 175));
    row.initial = firstCharacterUpper(row.label);
    row.me = user->name == me;
    row.selected = !groupSelected && selected == user->name;
    rows.push_back(std::move(row));
  }
  return rows;
}

// The first set() can run listeners while row is still to be read, so row must not lie in a list
// that those listeners rebuild.
void tapRow(models::GroupModel& group, const AccessibleRow& row) {
  group.isSelectedDeviceGroup.set(row.isDeviceGroup);
  const std::string name = row.name.toStdString();
  group.selectedAccessibleItemName.set(group.selectedAccessibleItemName.get() == name ? std::string() : name);
}

}  // namespace my_group
