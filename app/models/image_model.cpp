#include "models/image_model.h"

#include <QDebug>

#include "models/canvas_setup.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "utils/image.h"

namespace models {

ImageModel::ImageModel(engine::Engine& window, std::weak_ptr<FFI> parent, QUuid sessionId)
    : sessionId(sessionId), window_(window), parent_(std::move(parent)) {}

void ImageModel::updateUserTextureRender() {
  const bool value = platformFFI(window_).ffiBind().mainGetUseTextureRender();
  if (value == useTextureRender) return;
  useTextureRender = value;
  notifyListeners();
}

void ImageModel::setUseTextureRender(bool value) {
  useTextureRender = value;
  notifyListeners();
}

QCoro::Task<> ImageModel::onRgba(int display, std::span<const uint8_t> bytes) {
  // Kept for the frame's release when the session object goes meanwhile.
  engine::Engine& window = window_;
  const QUuid session = sessionId;
  std::shared_ptr<FFI> keep = parent_.lock();
  try {
    co_await decodeAndUpdate(display, bytes);
  } catch (const std::exception& error) {
    qInfo().noquote() << "onRgba error:" << error.what();
  }
  platformFFI(window).nextRgba(session, static_cast<size_t>(display));
}

QCoro::Task<> ImageModel::decodeAndUpdate(int display, std::span<const uint8_t> bytes) {
  std::shared_ptr<FFI> session = parent_.lock();
  const std::optional<std::string> peerId = session ? std::optional(session->id) : std::nullopt;
  const uint64_t generation = session ? session->generation() : 0;
  const std::optional<QRectF> rect = session ? session->ffiModel->pi->getDisplayRect(display) : std::nullopt;
  const int width = rect ? static_cast<int>(rect->width()) : 0;
  const int height = rect ? static_cast<int>(rect->height()) : 0;
  std::optional<QImage> picture =
      co_await image::decodeImageFromPixels(bytes, width, height, image::PixelFormat::bgra8888);
  if (!session || !peerId || session->id != *peerId || session->generation() != generation || session->closed) {
    co_return;
  }
  co_await update(std::move(picture));
}

QCoro::Task<> ImageModel::update(std::optional<QImage> picture) {
  if (!_image && picture) {
    if (auto session = parent_.lock()) co_await session->canvasModel->updateViewStyle();
    if (auto session = parent_.lock()) co_await session->canvasModel->updateScrollStyle();
    if (auto session = parent_.lock()) co_await session->canvasModel->initializeEdgeScrollEdgeThickness();
    if (auto session = parent_.lock()) co_await initializeCursorAndCanvas(session);
  }
  const bool shown = picture.has_value();
  _image = std::move(picture);
  if (shown) notifyListeners();
}

}  // namespace models
