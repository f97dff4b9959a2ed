#include "models/image_model.h"

#include <QDebug>
#include <utility>

#include "engine/lifetime_guard.h"
#include "models/canvas_model.h"
#include "models/canvas_setup.h"
#include "models/ffi_model.h"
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
  auto alive = guardSession(parent_);
  std::optional<QImage> picture;
  try {
    picture = decode(display, bytes);
  } catch (const std::exception& error) {
    qInfo().noquote() << "onRgba error:" << error.what();
  }
  // The picture is a copy: the core's frame goes back before anything waits, so it is released once
  // even when the session or its window goes meanwhile.
  platformFFI(window_).nextRgba(sessionId, static_cast<size_t>(display));
  if (std::shared_ptr<FFI> session = parent_.lock(); !session || session->closed) co_return;
  try {
    co_await alive(update(std::move(picture)));
  } catch (const std::exception& error) {
    qInfo().noquote() << "onRgba error:" << error.what();
  }
}

std::optional<QImage> ImageModel::decode(int display, std::span<const uint8_t> bytes) {
  std::shared_ptr<FFI> session = parent_.lock();
  const std::optional<QRectF> rect = session ? session->ffiModel->pi->getDisplayRect(display) : std::nullopt;
  const int width = rect ? static_cast<int>(rect->width()) : 0;
  const int height = rect ? static_cast<int>(rect->height()) : 0;
  // The shown picture's buffer takes the copy while the display keeps its size.
  QImage none;
  QImage& reuse = _image ? *_image : none;
  return image::decodePixelsInto(reuse, bytes, width, height, image::PixelFormat::bgra8888);
}

QCoro::Task<> ImageModel::update(std::optional<QImage> picture) {
  if (!_image && picture) {
    // Frames that come while the first one sets the canvas up wait as the newest picture: the setup runs once.
    _newestWhileSettingUp = std::move(picture);
    if (_settingUp) co_return;
    _settingUp = true;
    auto alive = guardSession(parent_).checked();
    try {
      CanvasModel& canvas = *parent_.lock()->canvasModel;
      co_await alive(canvas.updateViewStyle());
      co_await alive(canvas.updateScrollStyle());
      co_await alive(canvas.initializeEdgeScrollEdgeThickness());
      co_await alive(initializeCursorAndCanvas(parent_.lock()));
    } catch (...) {
      engine::rethrowIfOwnerGone();
      _settingUp = false;
      _newestWhileSettingUp.reset();
      throw;
    }
    _settingUp = false;
    picture = std::exchange(_newestWhileSettingUp, std::nullopt);
  }
  const bool shown = picture.has_value();
  _image = std::move(picture);
  if (shown) notifyListeners();
}

}  // namespace models
