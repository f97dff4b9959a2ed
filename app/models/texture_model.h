#pragma once
// TextureModel: which texture each remote display is shown through.
#include <QUuid>
#include <map>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "engine/reactive.h"

namespace engine {
class Engine;
}

namespace models {

class FFI;

// What a display's view binds to; textureId follows the kind in use.
struct TextureControl {
  engine::Observable<int> textureId{-1};
  int rgbaTextureId = -1;
  int gpuTextureId = -1;
  bool isGpuTexture = false;

  void setTextureType(bool gpu);
  void setRgbaTextureId(int id);
  void setGpuTextureId(int id);
};

// A display's pixel-buffer texture of the RGBA renderer; a destroy under way keeps it alive.
struct PixelbufferTexture : std::enable_shared_from_this<PixelbufferTexture> {
  int textureKey = -1;
  int display = 0;
  std::optional<QUuid> sessionId;
  bool destroying = false;
  std::optional<int> textureId;

  // A new key, the renderer's texture for it, its id published and its pointer registered with the core.
  QCoro::Task<> create(int display, QUuid sessionId, std::weak_ptr<FFI> session);
  QCoro::Task<> destroy(bool closeSession, std::shared_ptr<FFI> session);
};

// A display's GPU texture; this program has no GPU renderer, so none gets an id.
struct GpuTexture : std::enable_shared_from_this<GpuTexture> {
  int textureId = -1;
  std::optional<QUuid> sessionId;
  bool supported = false;
  bool destroying = false;
  int display = 0;
  std::optional<int> registeredId;
  std::optional<int64_t> output;

  // Asks the GPU renderer, which has no native side here: "Failed to register gpu texture:<error>".
  QCoro::Task<> create(int display, QUuid sessionId, std::weak_ptr<FFI> session);
  QCoro::Task<> destroy(bool closeSession, std::shared_ptr<FFI> session);
};

class TextureModel {
 public:
  TextureModel(engine::Engine& window, std::weak_ptr<FFI> parent);

  std::map<int, std::unique_ptr<TextureControl>> controls;
  std::map<int, std::shared_ptr<PixelbufferTexture>> pixelbufferTextures;
  std::map<int, std::shared_ptr<GpuTexture>> gpuTextures;

  TextureControl& ensureControl(int display);
  void setRgbaTextureId(int display, int id) { ensureControl(display).setRgbaTextureId(id); }
  void setGpuTextureId(int display, int id) { ensureControl(display).setGpuTextureId(id); }
  void setTextureType(int display, bool gpu);
  // Makes the textures of the shown display (all current displays for -1); another display's go.
  void updateCurrentDisplay(int display);
  QCoro::Task<> onRemotePageDispose(bool closeSession);
  QCoro::Task<> onViewCameraPageDispose(bool closeSession);

 private:
  QCoro::Task<> destroyAll(bool closeSession);
  void tryCreateTexture(int display);
  void tryRemoveTexture(int display);

  engine::Engine& window_;
  std::weak_ptr<FFI> parent_;
};

}  // namespace models
