#pragma once
// ImageModel: the session's last decoded frame and the callbacks of its first frame.
#include <QImage>
#include <QUuid>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "engine/reactive.h"

namespace engine {
class Engine;
}

namespace models {

class FFI;

class ImageModel : public engine::ChangeNotifier {
 public:
  using FirstImageCallback = std::function<void(const std::string& peerId)>;

  ImageModel(engine::Engine& window, std::weak_ptr<FFI> parent, QUuid sessionId);

  const std::optional<QImage>& image() const {
    reportRead();
    return _image;
  }
  QUuid sessionId;
  bool useTextureRender = false;
  std::vector<FirstImageCallback> firstImageCallbacks;

  // Reads the core's texture-render switch; notifies only on a change.
  void updateUserTextureRender();
  void setUseTextureRender(bool value);
  // Decodes and shows one frame of the display, then releases it in the core in every case.
  QCoro::Task<> onRgba(int display, std::span<const uint8_t> bytes);
  QCoro::Task<> update(std::optional<QImage> image);
  // Forgets the picture without notifying.
  void disposeImage() { _image.reset(); }

 private:
  // The frame as a picture of the display's size, copied into the current picture's buffer when that has
  // the size and nobody else holds it; none when the frame does not fit.
  std::optional<QImage> decode(int display, std::span<const uint8_t> bytes);

  engine::Engine& window_;
  std::weak_ptr<FFI> parent_;
  std::optional<QImage> _image;
  bool _settingUp = false;
  std::optional<QImage> _newestWhileSettingUp;
};

}  // namespace models
