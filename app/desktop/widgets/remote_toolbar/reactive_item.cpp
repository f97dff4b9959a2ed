/*
 * Makes a widget's content from a builder and makes it again when something the builder read
 * changes. Each rebuild drops the old subscriptions and content, runs the builder under a read
 * tracker and subscribes afresh; several changes before the posted call lead to one rebuild.
 */
#include "desktop/widgets/remote_toolbar/reactive_item.h"

#include <QVBoxLayout>

#include "engine/ui_tasks.h"

namespace remote_toolbar {

void addShown(QLayout& layout, QWidget* widget) {
  layout.addWidget(widget);
  if (!widget->testAttribute(Qt::WA_WState_ExplicitShowHide)) widget->show();
}

ReactiveItem::ReactiveItem(Build build, std::vector<const engine::ChangeNotifier*> extraSources,
                           std::function<void()> changed)
    : build_(std::move(build)), extraSources_(std::move(extraSources)), changed_(std::move(changed)) {
  auto layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  rebuild();
}

void ReactiveItem::rebuild() {
  // Clearing the flag also cancels a posted rebuild: after a direct call to rebuild() the queued
  // one finds it false and returns.
  pending_ = false;
  watches_.clear();
  delete content_;
  content_ = nullptr;
  auto later = [this] {
    if (pending_) return;
    pending_ = true;
    engine::post(this, [this] {
      if (!pending_) return;
      rebuild();
      if (changed_) changed_();
    });
  };
  {
    engine::ReadTracker tracker;
    content_ = build_();
    watches_ = tracker.subscribeAll(later);
  }
  for (const engine::ChangeNotifier* source : extraSources_) watches_.push_back(source->listen(later));
  if (content_) addShown(*layout(), content_);
  // Shown only inside its bar: a widget without parent shown would be a window of its own.
  if (!content_) {
    hide();
  } else if (isHidden() && parentWidget()) {
    show();
  }
}

}  // namespace remote_toolbar
