/*
 * Receives pixel frames through a plain C function pointer and hands them to listeners on the
 * texture's own thread. The plug-in owns textures by key, and a process-wide registry lists the
 * open ones by id. A write checks the registry, stores a copy of the frame and queues one
 * notification. Where both locks are needed, registryMutex is taken before the texture's mutex_;
 * the opposite order could deadlock.
 */
#include "engine/plugins/texture_rgba_plugin.h"

#include <algorithm>
#include <atomic>

namespace engine {

namespace {

std::mutex registryMutex;
std::map<int64_t, RgbaTexture*>& registry() {
  static std::map<int64_t, RgbaTexture*> textures;
  return textures;
}
std::atomic<int64_t> nextId{1};

}  // namespace

RgbaTexture::RgbaTexture(int64_t textureId)
    : id(textureId), buffer(new NorvaneRgbaTextureBuffer{this, &RgbaTexture::write}) {
  std::lock_guard lock(registryMutex);
  registry()[id] = this;
}

RgbaTexture::~RgbaTexture() {
  // Waits for a write in progress, then unregisters the texture while its members still exist.
  std::lock_guard lock(registryMutex);
  registry().erase(id);
}

QImage RgbaTexture::frame() const {
  std::lock_guard lock(mutex_);
  return frame_;
}

uint64_t RgbaTexture::frames() const {
  std::lock_guard lock(mutex_);
  return frames_;
}

// Holds the registry while it copies, so the texture cannot close under it.
void RgbaTexture::write(void* owner, const uint8_t* rgba, int width, int height, int stride) {
  std::lock_guard live(registryMutex);
  auto* self = static_cast<RgbaTexture*>(owner);
  // The owner may already be destroyed, so its address is only compared with the open textures and
  // not followed until a match is found.
  const bool open = std::any_of(registry().begin(), registry().end(),
                                [self](const auto& entry) { return entry.second == self; });
  // A row must hold four bytes per pixel: a width of 100 needs a stride of at least 400.
  if (!open || width <= 0 || height <= 0 || stride < width * 4) return;
  // The QImage built on rgba only borrows the caller's memory; copy() makes the frame independent
  // of it.
  QImage copy = QImage(rgba, width, height, stride, QImage::Format_RGBA8888).copy();
  bool notify = false;
  {
    std::lock_guard lock(self->mutex_);
    self->frame_ = std::move(copy);
    ++self->frames_;
    // Notifications are merged: three frames written before the event loop runs give one
    // notification, and listeners see the last frame.
    notify = !self->notifyPending_;
    self->notifyPending_ = true;
  }
  if (!notify) return;
  QMetaObject::invokeMethod(
      self,
      [self] {
        {
          std::lock_guard lock(self->mutex_);
          // Cleared before the listeners run, so a frame arriving meanwhile queues a new
          // notification. The lock is released first because listeners may call frame().
          self->notifyPending_ = false;
        }
        self->notifyListeners();
      },
      Qt::QueuedConnection);
}

RgbaTexture* findRgbaTexture(int64_t id) {
  std::lock_guard lock(registryMutex);
  auto it = registry().find(id);
  return it == registry().end() ? nullptr : it->second;
}

TextureRgbaRendererPlugin::TextureRgbaRendererPlugin(PluginRegistrar& registrar)
    : ChannelPlugin(registrar, "texture_rgba_renderer") {}

TextureRgbaRendererPlugin::~TextureRgbaRendererPlugin() = default;

void TextureRgbaRendererPlugin::handle(const MethodCall& call, const MethodResult& result) {
  auto keyValue = call.arguments.find("key");
  auto key = keyValue ? keyValue->asNumber() : std::nullopt;
  if (!key) {
    result.error("argument", "a texture key is needed");
    return;
  }
  const auto k = static_cast<int64_t>(*key);
  if (call.method == "createTexture") {
    auto& texture = textures_[k];
    // Creating a key again returns the existing texture's id. Ids come from one counter for the
    // process, so equal keys in two plug-in instances do not clash.
    if (!texture) texture = std::make_unique<RgbaTexture>(nextId++);
    result.success(texture->id);
  } else if (call.method == "getTexturePtr") {
    auto it = textures_.find(k);
    result.success(it == textures_.end() ? int64_t(0) : static_cast<int64_t>(reinterpret_cast<intptr_t>(it->second->buffer)));
  } else if (call.method == "closeTexture") {
    result.success(textures_.erase(k) > 0);
  } else {
    result.notImplemented();
  }
}

}  // namespace engine
