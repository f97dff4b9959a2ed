#include "models/texture_model.h"

#include <QDebug>
#include <vector>

#include "common/shared_state.h"
#include "engine/ui_tasks.h"
#include "models/model.h"
#include "models/platform_model.h"

namespace models {

namespace {

void log(const std::string& text) { qInfo().noquote() << QString::fromStdString(text); }

std::string boolText(bool value) { return value ? "true" : "false"; }

}  // namespace

void TextureControl::setTextureType(bool gpu) {
  isGpuTexture = gpu;
  textureId.set(gpu ? gpuTextureId : rgbaTextureId);
}

void TextureControl::setRgbaTextureId(int id) {
  rgbaTextureId = id;
  textureId.set(isGpuTexture ? gpuTextureId : id);
}

void TextureControl::setGpuTextureId(int id) {
  gpuTextureId = id;
  textureId.set(isGpuTexture ? id : rgbaTextureId);
}

QCoro::Task<> PixelbufferTexture::destroy(bool closeSession, std::shared_ptr<FFI> session) {
  if (destroying || textureKey == -1 || !sessionId) co_return;
  std::shared_ptr<PixelbufferTexture> keep = shared_from_this();
  destroying = true;
  if (closeSession) {
    platformFFI(session->window()).registerPixelbufferTexture(*sessionId, static_cast<size_t>(display), 0);
    co_await engine::delay(std::chrono::milliseconds(100));
  }
  textureKey = -1;
  destroying = false;
  log("destroy pixelbuffer texture: peerId: " + session->id + " display:" + std::to_string(display) +
      ", textureId:" + (textureId ? std::to_string(*textureId) : "null"));
}

QCoro::Task<> GpuTexture::destroy(bool closeSession, std::shared_ptr<FFI> session) {
  if (destroying || !supported || !sessionId || textureId == -1) co_return;
  std::shared_ptr<GpuTexture> keep = shared_from_this();
  destroying = true;
  if (closeSession) {
    platformFFI(session->window()).registerGpuTexture(*sessionId, static_cast<size_t>(display), 0);
    co_await engine::delay(std::chrono::milliseconds(100));
  }
  textureId = -1;
  destroying = false;
  log("destroy gpu texture: peerId: " + session->id + " display:" + std::to_string(display) + ", textureId:" +
      (registeredId ? std::to_string(*registeredId) : "null") + ", output:" +
      (output ? std::to_string(*output) : "null"));
}

TextureModel::TextureModel(engine::Engine& window, std::weak_ptr<FFI> parent)
    : window_(window), parent_(std::move(parent)) {}

TextureControl& TextureModel::ensureControl(int display) {
  auto& control = controls[display];
  if (!control) control = std::make_unique<TextureControl>();
  return *control;
}

void TextureModel::setTextureType(int display, bool gpu) {
  log("setTextureType: display=" + std::to_string(display) + ", isGpuTexture=" + boolText(gpu));
  ensureControl(display).setTextureType(gpu);
  std::shared_ptr<FFI> session = parent_.lock();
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

// The textures are made through the RGBA texture renderer, which comes with the remote view.
void TextureModel::updateCurrentDisplay(int) {}

QCoro::Task<> TextureModel::onRemotePageDispose(bool closeSession) { return destroyAll(closeSession); }

QCoro::Task<> TextureModel::onViewCameraPageDispose(bool closeSession) { return destroyAll(closeSession); }

QCoro::Task<> TextureModel::destroyAll(bool closeSession) {
  std::shared_ptr<FFI> session = parent_.lock();
  if (!session) co_return;
  // The maps may change while a destroy waits.
  std::vector<std::shared_ptr<PixelbufferTexture>> pixelbuffers;
  for (const auto& [display, texture] : pixelbufferTextures) pixelbuffers.push_back(texture);
  std::vector<std::shared_ptr<GpuTexture>> gpus;
  for (const auto& [display, texture] : gpuTextures) gpus.push_back(texture);
  for (const auto& texture : pixelbuffers) co_await texture->destroy(closeSession, session);
  for (const auto& texture : gpus) co_await texture->destroy(closeSession, session);
}

}  // namespace models
