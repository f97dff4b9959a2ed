#include "models/cursor_model.h"

#include <QDebug>

#include "engine/engine.h"
#include "engine/method_channel.h"
#include "engine/plugins/plugin_channels.h"
#include "models/model.h"

namespace models {

CursorModel::CursorModel(engine::Engine& window, std::weak_ptr<FFI> parent)
    : window_(window), parent_(std::move(parent)) {}

void CursorModel::clear() {
  x = kUnset;
  y = kUnset;
  image.reset();
  firstUpdateMouseTime.reset();
  gotMouseControl = true;
  disposeImages();
  engine::MethodChannel cursors(window_.appMessenger(), engine::channels::kCustomCursor);
  for (const std::string& key : cachedKeys) {
    qInfo().noquote() << "deleting cursor with key" << QString::fromStdString(key);
    cursors.invokeMethod("deleteCursor", engine::makeMap({{"key", key}}));
  }
  cache.reset();
  cacheMap.clear();
}

void CursorModel::disposeImages() { images.clear(); }

void CursorModel::updateDisplayOrigin(double originX, double originY, bool updateCursorPos) {
  displayOriginX = originX;
  displayOriginY = originY;
  std::shared_ptr<FFI> session = parent_.lock();
  if (updateCursorPos) {
    x = originX + 1;
    y = originY + 1;
    if (session) session->inputModel->moveMouse(originX, originY);
  }
  if (session) session->canvasModel->resetOffset();
  notifyListeners();
}

}  // namespace models
