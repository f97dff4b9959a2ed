#pragma once
// The toolbar's handle: the grip that drags the toolbar along (or, with docking to any edge, between) the
// page's edges, the compact monitor switch while collapsed, the full-screen and the collapse buttons; on a
// surface with a shadow whose colour changes over 200 ms.
#include <QFrame>
#include <QPushButton>

#include "desktop/widgets/remote_toolbar/docking.h"
#include "engine/reactive.h"

namespace remote_toolbar {

class ColorFade;
class RemoteToolbar;

// The collapse button's icon and tooltip key for an edge and state.
struct CollapseLook {
  int icon;  // a common::MaterialIcon
  const char* tooltip;
};
CollapseLook collapseLook(ToolbarEdge edge, bool collapsed);

class DragHandle : public QFrame {
 public:
  DragHandle(RemoteToolbar& toolbar, ToolbarEdge edge);
  QWidget* grip() const { return grip_; }
  QPushButton* fullscreenButton() const { return fullscreen_; }
  QPushButton* collapseButton() const { return collapse_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  RemoteToolbar& toolbar_;
  ToolbarEdge edge_;
  ColorFade* fill_;
  QWidget* grip_;
  QPushButton* fullscreen_;
  QPushButton* collapse_;
  engine::Subscription lookWatch_;
};

}  // namespace remote_toolbar
