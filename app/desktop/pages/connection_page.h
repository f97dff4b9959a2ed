#pragma once
// The home page's right pane: the connect box (ID field with suggestions, "Connect" and the more menu), the
// peer tabs and the status bar; it follows the main window's full-screen changes and tells the core when the
// window closes.
#include <QFrame>
#include <QLineEdit>
#include <QToolButton>
#include <QWidget>
#include <memory>

#include "common/connect.h"
#include "common/formatter/id_text_input.h"
#include "common/widgets/autocomplete/all_peers_loader.h"
#include "engine/reactive.h"
#include "utils/window_events.h"

namespace engine {
class Engine;
}

namespace desktop {

class ConnectionPage : public QWidget, public utils::WindowListener {
 public:
  explicit ConnectionPage(engine::Engine& window, QWidget* parent = nullptr);
  ~ConnectionPage() override;

  void onConnect(common::ConnectOptions options = {});
  QLineEdit* idField() const { return field_; }
  QToolButton* moreButton() const { return more_; }
  QFrame* candidateList() const { return list_; }
  const std::vector<models::Peer>& candidates() const { return candidates_; }
  const std::shared_ptr<common::IDTextEditingController>& remoteIdController() const { return remoteId_; }

  void onWindowEnterFullScreen() override;
  void onWindowLeaveFullScreen() override;
  void onWindowClose() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* buildRemoteIdBox();
  void onTextChanged(const QString& text);
  // The suggestions for the field's text from the loader's peers, shown below the field.
  void refreshCandidates(const QString& text);
  void showCandidates();
  // Under the field, at its left edge.
  void placeCandidateList();
  void choose(const models::Peer& peer);
  void openMoreMenu(QPoint at);
  QCoro::Task<> prefillLastRemoteId();

  engine::Engine& window_;
  std::shared_ptr<common::IDTextEditingController> remoteId_ = std::make_shared<common::IDTextEditingController>();
  std::shared_ptr<common::TextController> autocomplete_ = std::make_shared<common::TextController>();
  engine::Observable<bool> moreMenuOpen_{false};
  AllPeersLoader peersLoader_;
  std::vector<models::Peer> candidates_;
  QLineEdit* field_ = nullptr;
  QToolButton* more_ = nullptr;
  QFrame* list_ = nullptr;
  int listHeight_ = 0;
  std::vector<engine::Subscription> subscriptions_;
};

// Replaces the field's text; a selected range before selects the whole new text, else no selection remains.
void updateTextAndPreserveSelection(QLineEdit* field, const QString& text);

}  // namespace desktop
