/*
 * Narrows the tab's devices by the search text and by the selected item, and schedules a new match
 * whenever one of these changes. The predicate given to the base view calls the static filter,
 * which reads the group model's values on each call, so the listeners carry no data of their own.
 */
#include "common/widgets/my_group/my_group_peer_view.h"

#include <algorithm>

#include "models/global_ffi.h"
#include "models/group_model.h"
#include "models/model.h"

namespace {

models::GroupModel& groupModel(engine::Engine& window) { return *models::globalFFI(window).groupModel; }

// The caller passes the search already in lower case; only the text is lowered here.
bool containsLower(const std::string& text, const QString& searchLower) {
  return QString::fromStdString(text).toLower().contains(searchLower);
}

}  // namespace

MyGroupPeerView::MyGroupPeerView(engine::Engine& window, QWidget* parent)
    : BasePeersView(window, *groupModel(window).peersModel, models::PeerTabIndex::group,
                    [&window](const models::Peer& peer) { return filter(groupModel(window), peer); }, parent) {
  models::GroupModel& group = groupModel(window);
  auto again = [this] { scheduleMatch(); };
  selection_.push_back(group.selectedAccessibleItemName.listen(again));
  selection_.push_back(group.isSelectedDeviceGroup.listen(again));
  selection_.push_back(group.searchAccessibleItemNameText.listen(again));
}

bool MyGroupPeerView::filter(const models::GroupModel& group, const models::Peer& peer) {
  const QString search = QString::fromStdString(group.searchAccessibleItemNameText.get()).toLower();
  const std::string loginName = peer.loginName.toStdString();
  const std::string deviceGroupName = peer.deviceGroupName.toStdString();
  if (!search.isEmpty()) {
    // A login name counts only when the users list holds it, even if the name itself contains the
    // search.
    const bool userMatches = !loginName.empty() && std::any_of(group.users.begin(), group.users.end(), [&](const auto& user) {
      return user.name == loginName && (containsLower(user.name, search) || containsLower(user.displayNameOrName(), search));
    });
    const bool groupMatches =
        peer.deviceGroupName.toLower().contains(search) &&
        std::any_of(group.deviceGroups.begin(), group.deviceGroups.end(),
                    [&](const auto& deviceGroup) { return deviceGroup.name == deviceGroupName; });
    if (!userMatches && !groupMatches) return false;
  }
  // The single selected name stands for a device group or a user, as the flag says; an empty one
  // keeps whatever passed the search.
  const std::string& selected = group.selectedAccessibleItemName.get();
  if (selected.empty()) return true;
  return selected == (group.isSelectedDeviceGroup.get() ? deviceGroupName : loginName);
}
