/*
 * Stacks the widgets of a session page and keeps them at the size of their parent. A resize passes
 * down the stack, and the updater under the picture also reports the new size to the session's
 * canvas and input models. The body is rebuilt from the same layers widget when the picture
 * appears, with the overlay state kept by the caller between calls.
 */
#include "desktop/pages/session_layers.h"

#include "common/dialog_manager.h"
#include "common/widgets/overlay/overlay.h"
#include "desktop/pages/remote_page.h"
#include "engine/engine.h"
#include "engine/manual_clock.h"
#include "engine/ui_tasks.h"
#include "models/canvas_model.h"
#include "models/input_model.h"
#include "models/model.h"

namespace desktop {

void fillWith(QWidget* parent, QWidget* child) {
  if (child) child->setGeometry(parent->rect());
}

void LayerStack::resizeEvent(QResizeEvent*) {
  for (QObject* object : children()) {
    auto* child = qobject_cast<QWidget*>(object);
    if (!child) continue;
    if (child == corner) {
      // Sized first, because the position depends on its width: 60 wide in a stack of 800, it goes
      // to x 730.
      child->adjustSize();
      child->move(width() - child->width() - 10, 10);
    } else {
      child->setGeometry(rect());
    }
  }
}

ViewStyleUpdater::ViewStyleUpdater(engine::Engine& window, std::weak_ptr<models::FFI> session)
    : windowAlive_(engine::guard(window)), session_(std::move(session)) {}

void ViewStyleUpdater::resizeEvent(QResizeEvent* event) {
  LayerStack::resizeEvent(event);
  const QSizeF offered = size();
  if (offered == last_) return;
  // Stored even while a report is pending, so several resizes before it runs lead to one report
  // with the latest size.
  last_ = offered;
  if (pending_) return;
  pending_ = true;
  engine::post(this, [this] {
    pending_ = false;
    auto session = session_.lock();
    // Both window and session may have ended since the post, and a hidden page must not impose its
    // size on the canvas.
    if (!windowAlive_ || !session || !isVisible() || !last_) return;
    session->canvasModel->viewSize = *last_;
    session->inputModel->updateImageWidgetSize(*last_);
    engine::spawn(session->canvasModel->updateViewStyle(true));
  });
}

QWidget* toolbarLayer(engine::Engine& window, std::string id, std::shared_ptr<models::FFI> ffi,
                      std::shared_ptr<ToolbarState> state, remote_toolbar::RegisterImageHover registerImageHover,
                      remote_toolbar::UnregisterImageHover unregisterImageHover) {
  auto layer = new LayerStack;
  layer->setObjectName("toolbarSlot");
  layer->setAttribute(Qt::WA_TransparentForMouseEvents);
  if (!state) return layer;
  auto toolbar = new remote_toolbar::RemoteToolbar(window, std::move(id), std::move(ffi), std::move(state),
                                                   std::move(registerImageHover), std::move(unregisterImageHover));
  toolbar->setParent(layer);
  toolbar->setPointerRegionListener([layer](const QRegion& region) {
    // The mask limits the layer to the toolbar's region, so the picture gets the pointer
    // everywhere else. With an empty region there is nothing to hit, and the layer lets all input
    // through as it did at the start.
    layer->setAttribute(Qt::WA_TransparentForMouseEvents, region.isEmpty());
    if (region.isEmpty()) {
      layer->clearMask();
    } else {
      layer->setMask(region);
    }
  });
  return layer;
}

QWidget* stackSessionBody(QWidget* page, engine::Engine& window, models::FFI& session, QWidget* layers,
                          std::initializer_list<QWidget*> layered, bool pictureShown,
                          std::shared_ptr<widgets::BlockableOverlayState>& overlayState, QWidget* previous) {
  for (QWidget* slot : layered) {
    if (!slot) continue;
    slot->setParent(layers);
    fillWith(layers, slot);
    slot->show();
  }
  QWidget* content = layers;
  if (pictureShown) {
    // Within 3 seconds of a privacy mode switch, open dialogs and the caller's overlay state are
    // kept, so that a message about the switch is not dismissed by the new picture.
    if (engine::clockNow() - privacyModeToggledAt(window) > std::chrono::seconds(3)) {
      session.dialogManager().dismissAll();
      overlayState = std::make_shared<widgets::BlockableOverlayState>(window);
      overlayState->applyFfi(session);
    }
    content = new widgets::BlockableOverlay(layers, overlayState);
  }
  content->setParent(page);
  fillWith(page, content);
  content->show();
  layers->show();
  // The layers widget can itself be the previous content, when no picture was shown before. It now
  // sits inside the overlay and must survive.
  if (previous && previous != layers && previous != content) previous->deleteLater();
  return content;
}

}  // namespace desktop
