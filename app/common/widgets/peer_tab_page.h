#pragma once
// The peer panel below the connection page's ID field: a 32-high header with the tab switch bar and the
// tab's actions (or, while multi-selecting, the selection bar), and the current tab's peers below.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "engine/reactive.h"

namespace engine {
class Engine;
class ReactiveView;
class ViewBuilder;
}  // namespace engine

class PeerTabPage : public QWidget {
 public:
  explicit PeerTabPage(engine::Engine& window, QWidget* parent = nullptr);
  ~PeerTabPage() override;

  // Picks the tab as a tap on it does.
  QCoro::Task<> handleTabSelection(int tab);
  // The current tab's content.
  QWidget* content() const { return content_; }
  engine::ReactiveView* header() const { return header_; }
  // Opens the tab visibility menu at a point of the screen.
  void showVisibilityMenu(QPoint globalPosition);

 private:
  struct TabEntry {
    std::function<QWidget*()> view;
    std::function<QCoro::Task<>(std::optional<bool> hint)> load;
  };
  void buildHeader(engine::ViewBuilder& ui);
  void buildSelectionBar(engine::ViewBuilder& ui);
  void showCurrentTab();
  QCoro::Task<> tapTab(int tab);
  QCoro::Task<> toggleTagsPanel();
  QCoro::Task<> deleteSelected();
  QCoro::Task<> addSelectedToFavorites();

  engine::Engine& window_;
  std::vector<TabEntry> entries_;
  bool visibilityLocked_ = false;
  bool tagsToggleRunning_ = false;
  engine::ReactiveView* header_ = nullptr;
  QWidget* contentArea_ = nullptr;
  QPointer<QWidget> content_;
  int shownTab_ = -1;
  engine::Subscription model_;
};
