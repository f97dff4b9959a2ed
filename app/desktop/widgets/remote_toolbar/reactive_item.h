#pragma once
// A place of the toolbar whose content is made again, on the next turn of the loop, after anything its
// builder read (or one of the extra sources) changed. Hidden while the builder answers null.
#include <QWidget>
#include <functional>
#include <vector>

#include "engine/reactive.h"

class QLayout;

namespace remote_toolbar {

// Adds the widget to the layout and shows it at once unless it was hidden on purpose: a widget added to a
// shown layout shows only a turn later, and its place would stand empty meanwhile.
void addShown(QLayout& layout, QWidget* widget);

class ReactiveItem : public QWidget {
 public:
  using Build = std::function<QWidget*()>;
  // changed runs after every rebuild.
  ReactiveItem(Build build, std::vector<const engine::ChangeNotifier*> extraSources = {},
               std::function<void()> changed = {});
  QWidget* content() const { return content_; }
  void rebuild();

 private:
  Build build_;
  std::vector<const engine::ChangeNotifier*> extraSources_;
  std::function<void()> changed_;
  QWidget* content_ = nullptr;
  std::vector<engine::Subscription> watches_;
  bool pending_ = false;
};

}  // namespace remote_toolbar
