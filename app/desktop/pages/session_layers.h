#pragma once
// The layers of a session page: a stack whose children fill it (later ones above earlier ones, a corner
// child kept 10 px from the top-right corner), and the stack under the picture that hands the space it is
// given to the session's canvas once per frame; the toolbar's layer over the picture; and the page's body built
// from them.
#include <QWidget>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

#include "desktop/widgets/remote_toolbar/remote_toolbar.h"

#include "engine/lifetime_guard.h"

namespace engine {
class Engine;
}
namespace models {
class FFI;
}
namespace widgets {
class BlockableOverlayState;
}

namespace desktop {

void fillWith(QWidget* parent, QWidget* child);

class LayerStack : public QWidget {
 public:
  using QWidget::QWidget;
  QWidget* corner = nullptr;

 protected:
  void resizeEvent(QResizeEvent*) override;
};

class ViewStyleUpdater : public LayerStack {
 public:
  ViewStyleUpdater(engine::Engine& window, std::weak_ptr<models::FFI> session);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // A page deleted later than its window may still be resized.
  engine::LifetimeGuard windowAlive_;
  std::weak_ptr<models::FFI> session_;
  std::optional<QSizeF> last_;
  bool pending_ = false;
};

// The session toolbar on a layer that passes the pointer to the picture below, except where the toolbar shows.
QWidget* toolbarLayer(engine::Engine& window, std::string id, std::shared_ptr<models::FFI> ffi,
                      std::shared_ptr<ToolbarState> state, remote_toolbar::RegisterImageHover registerImageHover,
                      remote_toolbar::UnregisterImageHover unregisterImageHover);

// The page's content: the layered slots (null ones left out) stacked over the layers, under a blockable overlay once the
// first picture shows (with a new overlay state unless privacy mode was just toggled); the previous content goes.
QWidget* stackSessionBody(QWidget* page, engine::Engine& window, models::FFI& session, QWidget* layers,
                          std::initializer_list<QWidget*> layered, bool pictureShown,
                          std::shared_ptr<widgets::BlockableOverlayState>& overlayState, QWidget* previous);

}  // namespace desktop
