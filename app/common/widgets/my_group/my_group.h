#pragma once
// The accessible-devices tab: "Login" while signed out; the network-error view; a progress indicator while the
// first pull runs; otherwise the pull's error banner over a 150-wide column (search field and the device-group
// and user rows) beside the devices.
#include <QLineEdit>
#include <QListView>
#include <QStackedWidget>
#include <QWidget>
#include <vector>

#include "common/widgets/my_group/accessible_rows.h"
#include "engine/observable_model.h"
#include "engine/reactive.h"

namespace engine {
class Engine;
}
class MyGroupPeerView;

class MyGroup : public QWidget {
 public:
  explicit MyGroup(engine::Engine& window, QWidget* parent = nullptr);
};

// The signed-in content of the pane.
class MyGroupBody : public QStackedWidget {
 public:
  explicit MyGroupBody(engine::Engine& window, QWidget* parent = nullptr);
  QLineEdit* searchField() const { return search_; }
  QListView* accessibleList() const { return list_; }
  MyGroupPeerView* peerView() const { return peers_; }
  const engine::ObservableList<my_group::AccessibleRow>& rows() const { return rows_; }

 private:
  QWidget* buildLayout();
  QWidget* buildLeftColumn();
  void showState();
  void syncRows();

  engine::Engine& window_;
  engine::ObservableList<my_group::AccessibleRow> rows_;
  QWidget* networkError_ = nullptr;
  QWidget* progress_ = nullptr;
  QWidget* content_ = nullptr;
  QLineEdit* search_ = nullptr;
  QListView* list_ = nullptr;
  MyGroupPeerView* peers_ = nullptr;
  std::vector<engine::Subscription> subscriptions_;
};
