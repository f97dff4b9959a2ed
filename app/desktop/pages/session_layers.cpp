#include "desktop/pages/session_layers.h"

#include "engine/engine.h"
#include "engine/ui_tasks.h"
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
  last_ = offered;
  if (pending_) return;
  pending_ = true;
  engine::post(this, [this] {
    pending_ = false;
    auto session = session_.lock();
    if (!windowAlive_ || !session || !isVisible() || !last_) return;
    session->canvasModel->viewSize = *last_;
    session->inputModel->updateImageWidgetSize(*last_);
    engine::spawn(session->canvasModel->updateViewStyle(true));
  });
}

}  // namespace desktop
