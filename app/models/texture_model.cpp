/*
 * Gives the displays of a remote session their textures and publishes the texture ids that views
 * bind to. updateCurrentDisplay decides which displays have textures; a new one goes into its map
 * and its create is spawned, which asks the window's renderer over a method channel, passes the id
 * through TextureModel to the display's TextureControl and registers the address with the core.
 * destroy runs the other way, with closeSession first setting the core's registration to 0.
 * Replies come later, so these coroutines hold their texture and guard the session or the window
 * across the waits.
 */
#include "models/texture_model.h"

#include <QDebug>
#include <vector>

#include "common/shared_state.h"
#include "engine/lifetime_guard.h"
#include "engine/method_channel.h"
#include "engine/ui_tasks.h"
#include "models/model.h"
#include "models/platform_model.h"

namespace models {

namespace {

void log(const std::string& text) { qInfo().noquote() << QString::fromStdString(text); }

std::string boolText(bool value) { return value ? "true" : "false"; }

constexpr const char* kRgbaRendererChannel = "texture_rgba_renderer";
constexpr const char* kGpuRendererChannel = "ui_gpu_texture_renderer";

// A call of the RGBA texture renderer for a texture key.
QCoro::Task<engine::MethodReply> rgbaRenderer(engine::Engine& window, std::string method, int key) {
  engine::MethodChannel channel(window.appMessenger(), kRgbaRendererChannel);
  engine::EncodableValue arguments = engine::makeMap({{"key", engine::EncodableValue::integer(key)}});
  engine::MethodReply reply = co_await channel.call(std::move(method), std::move(arguments));
  co_return reply;
}

// A failed call and a reply that is no integer are treated alike: create passes -1 to mean no
// texture and 0 to mean no address.
int64_t integerOf(const engine::MethodReply& reply, int64_t fallback) {
  if (!reply.ok()) return fallback;
  if (auto value = reply.value.asInt()) return *value;
  return fallback;
}

}  // namespace

// Both ids are kept, so a switch needs no renderer call: with RGBA id 5 and no GPU texture, true
// publishes -1 and false publishes 5 again.
void TextureControl::setTextureType(bool gpu) {
  isGpuTexture = gpu;
  textureId.set(gpu ? gpuTextureId : rgbaTextureId);
}

// While the GPU kind is in use, the new id is only stored and the published one stays the GPU id.
void TextureControl::setRgbaTextureId(int id) {
  rgbaTextureId = id;
  textureId.set(isGpuTexture ? gpuTextureId : id);
}

void TextureControl::setGpuTextureId(int id) {
  gpuTextureId = id;
  textureId.set(isGpuTexture ? id : rgbaTextureId);
}

QCoro::Task<> PixelbufferTexture::create(int forDisplay, QUuid session_id, std::weak_ptr<FFI> weak) {
  // Holds the texture while replies are awaited, even if tryRemoveTexture drops it from the map.
  // The object must already belong to a shared_ptr, or shared_from_this throws.
  std::shared_ptr<PixelbufferTexture> keep = shared_from_this();
  const std::optional<SessionHandle> handle = sessionHandle(weak);
  if (!handle) co_return;
  engine::Engine& window = *handle->window;
  // The session and its window may go while the renderer answers.
  auto alive = guardSession(weak).checked();
  // Set before the first wait, because destroy may be called during it and does nothing without a
  // key and a session id.
  display = forDisplay;
  textureKey = platformFFI(window).ffiBind().getNextTextureKey();
  sessionId = session_id;
  std::string createMethod = "createTexture";
  engine::MethodReply created = co_await alive(rgbaRenderer(window, createMethod, textureKey));
  const int id = static_cast<int>(integerOf(created, -1));
  textureId = id;
  if (id == -1) co_return;
  // The lock is used unchecked because nothing suspends between the guarded wait and this line.
  // The id is published before the address is known.
  weak.lock()->textureModel->setRgbaTextureId(display, id);
  std::string pointerMethod = "getTexturePtr";
  engine::MethodReply pointer = co_await alive(rgbaRenderer(window, pointerMethod, textureKey));
  const int64_t address = integerOf(pointer, 0);
  platformFFI(window).registerPixelbufferTexture(session_id, static_cast<size_t>(display),
                                                 static_cast<uintptr_t>(address));
  log("create pixelbuffer texture: peerId: " + weak.lock()->id + " display:" + std::to_string(display) +
      ", textureId:" + std::to_string(id) + ", texturePtr:" + std::to_string(address));
}

QCoro::Task<> PixelbufferTexture::destroy(bool closeSession, std::shared_ptr<FFI> session) {
  // A repeated call ends here: destroying covers one still under way, the key reset to -1 one that
  // has finished. The session parameter keeps the session itself, so the guard is for the window.
  if (destroying || textureKey == -1 || !sessionId) co_return;
  std::shared_ptr<PixelbufferTexture> keep = shared_from_this();
  destroying = true;
  // With its window the renderer and its textures are gone.
  engine::LifetimeGuard alive = session->windowGuard().checked();
  // The core gets address 0, and 100 ms pass, before the renderer closes the texture, so the
  // core's registration no longer names a texture that is going away. Without closeSession the
  // registration stays as it is and closing starts at once.
  if (closeSession) {
    platformFFI(session->window()).registerPixelbufferTexture(*sessionId, static_cast<size_t>(display), 0);
    co_await alive(engine::delay(std::chrono::milliseconds(100)));
  }
  std::string closeMethod = "closeTexture";
  engine::MethodReply closed = co_await alive(rgbaRenderer(session->window(), closeMethod, textureKey));
  (void)closed;
  textureKey = -1;
  destroying = false;
  log("destroy pixelbuffer texture: peerId: " + session->id + " display:" + std::to_string(display) +
      ", textureId:" + (textureId ? std::to_string(*textureId) : "null"));
}

QCoro::Task<> GpuTexture::create(int forDisplay, QUuid session_id, std::weak_ptr<FFI> weak) {
  if (!supported) co_return;
  std::shared_ptr<GpuTexture> keep = shared_from_this();
  const std::optional<SessionHandle> handle = sessionHandle(weak);
  if (!handle) co_return;
  engine::Engine& window = *handle->window;
  auto alive = guardSession(weak).checked();
  sessionId = session_id;
  display = forDisplay;
  engine::MethodChannel channel(window.appMessenger(), kGpuRendererChannel);
  std::string method = "registerTexture";
  engine::EncodableValue none;
  engine::MethodReply registered = co_await alive(channel.call(method, none));
  if (!registered.ok()) {
    log("Failed to register gpu texture:" + (registered.errorMessage.empty() ? std::string("no renderer")
                                                                              : registered.errorMessage));
    co_return;
  }
  // A reply without an integer leaves textureId at -1, as a failed one does, and destroy then has
  // nothing to unregister.
  if (!registered.value.asInt()) co_return;
  registeredId = static_cast<int>(*registered.value.asInt());
  textureId = *registeredId;
  weak.lock()->textureModel->setGpuTextureId(display, textureId);
  std::string outputMethod = "output";
  engine::EncodableValue idArgument = engine::makeMap({{"id", engine::EncodableValue::integer(textureId)}});
  engine::MethodReply out = co_await alive(channel.call(outputMethod, idArgument));
  if (out.ok() && out.value.asInt()) {
    output = *out.value.asInt();
    platformFFI(window).registerGpuTexture(session_id, static_cast<size_t>(display), static_cast<uintptr_t>(*output));
  }
  log("create gpu texture: peerId: " + weak.lock()->id + " display:" + std::to_string(display) + ", textureId:" +
      std::to_string(textureId) + ", output:" + (output ? std::to_string(*output) : "null"));
}

QCoro::Task<> GpuTexture::destroy(bool closeSession, std::shared_ptr<FFI> session) {
  // The id is what the renderer is given here, not a key, so -1 stands for a texture without a
  // registration as well as for one already destroyed.
  if (destroying || !supported || !sessionId || textureId == -1) co_return;
  std::shared_ptr<GpuTexture> keep = shared_from_this();
  destroying = true;
  engine::LifetimeGuard alive = session->windowGuard().checked();
  if (closeSession) {
    platformFFI(session->window()).registerGpuTexture(*sessionId, static_cast<size_t>(display), 0);
    co_await alive(engine::delay(std::chrono::milliseconds(100)));
  }
  engine::MethodChannel channel(session->window().appMessenger(), kGpuRendererChannel);
  std::string method = "unregisterTexture";
  engine::EncodableValue idArgument = engine::makeMap({{"id", engine::EncodableValue::integer(textureId)}});
  engine::MethodReply unregistered = co_await alive(channel.call(method, idArgument));
  (void)unregistered;
  // Reset to make another destroy return at once; the log line below therefore takes the id from
  // registeredId.
  textureId = -1;
  destroying = false;
  log("destroy gpu texture: peerId: " + session->id + " display:" + std::to_string(display) + ", textureId:" +
      (registeredId ? std::to_string(*registeredId) : "null") + ", output:" +
      (output ? std::to_string(*output) : "null"));
}

TextureModel::TextureModel(engine::Engine& window, std::weak_ptr<FFI> parent)
    : window_(window), parent_(std::move(parent)) {}

TextureControl& TextureModel::ensureControl(int display) {
  // The lookup inserts an empty pointer for a new display, which is filled at once. The reference
  // returned lasts until tryRemoveTexture erases the display.
  auto& control = controls[display];
  if (!control) control = std::make_unique<TextureControl>();
  return *control;
}

void TextureModel::setTextureType(int display, bool gpu) {
  log("setTextureType: display=" + std::to_string(display) + ", isGpuTexture=" + boolText(gpu));
  ensureControl(display).setTextureType(gpu);
  std::shared_ptr<FFI> session = parent_.lock();
  // With multi-UI sessions the given display alone switches. Otherwise the current display
  // follows: a call for 0 while 1 is current switches both. If no current display is recorded,
  // find throws and only the first switch stands.
  if (!session || session->ffiModel->pi->isSupportMultiUiSession) return;
  int current = 0;
  try {
    current = shared_state::CurrentDisplayState.find(window_, session->id).get();
  } catch (const std::out_of_range&) {
    return;
  }
  if (current == display) return;
  log("setTextureType: currentDisplay=" + std::to_string(current) + ", isGpuTexture=" + boolText(gpu));
  ensureControl(current).setTextureType(gpu);
}

void TextureModel::updateCurrentDisplay(int display) {
  std::shared_ptr<FFI> session = parent_.lock();
  if (!session) return;
  if (display == -1) {
    // For -1 the indexes 0 to count - 1 get textures and none is removed.
    const size_t count = session->ffiModel->pi->getCurDisplays().size();
    for (size_t i = 0; i < count; ++i) tryCreateTexture(static_cast<int>(i));
    return;
  }
  // For display 1 of 3, textures are made for 1 and removed for 0 and 2.
  tryCreateTexture(display);
  const size_t count = session->ffiModel->pi->displays.size();
  for (size_t i = 0; i < count; ++i) {
    if (static_cast<int>(i) != display) tryRemoveTexture(static_cast<int>(i));
  }
}

void TextureModel::tryCreateTexture(int display) {
  std::shared_ptr<FFI> session = parent_.lock();
  if (!session) return;
  // The entry is in the map before create has finished, so repeated calls start no second texture.
  // It also stays after a failed create, until tryRemoveTexture takes it out.
  if (!pixelbufferTextures.count(display)) {
    auto texture = std::make_shared<PixelbufferTexture>();
    pixelbufferTextures[display] = texture;
    engine::spawn(texture->create(display, session->sessionId, session));
  }
  if (!gpuTextures.count(display)) {
    auto texture = std::make_shared<GpuTexture>();
    // Has to be set before create is spawned, which returns at once without it.
    texture->supported = platformFFI(window_).ffiBind().mainHasGpuTextureRender();
    gpuTextures[display] = texture;
    engine::spawn(texture->create(display, session->sessionId, session));
  }
}

void TextureModel::tryRemoveTexture(int display) {
  std::shared_ptr<FFI> session = parent_.lock();
  controls.erase(display);
  if (auto it = pixelbufferTextures.find(display); it != pixelbufferTextures.end()) {
    // destroy takes its own hold on the texture before it first waits, so the map entry can go
    // right away. Without a session the renderer is not asked and the entry is just dropped.
    if (session) engine::spawn(it->second->destroy(true, session));
    pixelbufferTextures.erase(it);
  }
  if (auto it = gpuTextures.find(display); it != gpuTextures.end()) {
    if (session) engine::spawn(it->second->destroy(true, session));
    gpuTextures.erase(it);
  }
}

QCoro::Task<> TextureModel::onRemotePageDispose(bool closeSession) { return destroyAll(closeSession); }

QCoro::Task<> TextureModel::onViewCameraPageDispose(bool closeSession) { return destroyAll(closeSession); }

QCoro::Task<> TextureModel::destroyAll(bool closeSession) {
  std::shared_ptr<FFI> session = parent_.lock();
  if (!session) co_return;
  engine::LifetimeGuard alive = session->windowGuard();
  // The maps may change while a destroy waits.
  std::vector<std::shared_ptr<PixelbufferTexture>> pixelbuffers;
  for (const auto& [display, texture] : pixelbufferTextures) pixelbuffers.push_back(texture);
  std::vector<std::shared_ptr<GpuTexture>> gpus;
  for (const auto& [display, texture] : gpuTextures) gpus.push_back(texture);
  // They go one after another, so with closeSession two live textures take at least 200 ms. They
  // stay in the maps, but a destroyed one has lost its key or id and another destroy of it returns
  // at once.
  for (const auto& texture : pixelbuffers) co_await alive(texture->destroy(closeSession, session));
  for (const auto& texture : gpus) co_await alive(texture->destroy(closeSession, session));
}

}  // namespace models
