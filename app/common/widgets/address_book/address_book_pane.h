#pragma once
// The address-book tab: a Login button while signed out, the network-error view while the account cannot be
// reached, else the banners over a row of the tag panel (book chooser, tag header with the pane menu's
// button, chips, permission line) and the current book's peers narrowed by the selected tags.
#include <QRect>
#include <QWidget>

#include "engine/reactive.h"

namespace engine {
class Engine;
class ReactiveView;
class ViewBuilder;
}  // namespace engine

class AddressBook : public QWidget {
 public:
  explicit AddressBook(engine::Engine& window, QWidget* parent = nullptr);
  ~AddressBook() override;
  // Where the pane menu opens: the last press on its button, at first the whole screen.
  QRect menuPosition() const { return menuPosition_; }

 private:
  void build(engine::ViewBuilder& ui);
  void _buildAddressBookLandscape(engine::ViewBuilder& ui);
  void _buildAbDropdown(engine::ViewBuilder& ui);
  void _buildAbPermission(engine::ViewBuilder& ui);
  void _buildTagHeader(engine::ViewBuilder& ui);
  void _buildTags(engine::ViewBuilder& ui);
  void _buildPeersViews(engine::ViewBuilder& ui);
  // Rebuilds when the book list or the current book changes.
  void followBooks();

  engine::Engine& window_;
  QRect menuPosition_;
  engine::Observable<int> revision_{0};
  engine::Subscription books_;
  engine::Subscription book_;
  engine::ReactiveView* view_ = nullptr;
};
