#pragma once
// The RGBA texture renderer: textures made by key, each with a frame buffer whose address the core is given
// and writes frames through; texture views paint the latest frame.
#include <QImage>
#include <QObject>
#include <cstdint>
#include <map>
#include <mutex>

#include "engine/plugins/channel_plugin.h"
#include "engine/reactive.h"

extern "C" {
// What the native pointer of a texture points to. write copies one frame of rows of 4-byte RGBA pixels.
struct NorvaneRgbaTextureBuffer {
  void* owner;
  void (*write)(void* owner, const uint8_t* rgba, int width, int height, int stride);
};
}

namespace engine {

class RgbaTexture : public QObject, public ChangeNotifier {
 public:
  explicit RgbaTexture(int64_t id);
  ~RgbaTexture() override;
  const int64_t id;
  // Outlives the texture: the core may still hold its address after the texture closed (a session moved
  // to another window keeps its registrations); a write then does nothing.
  NorvaneRgbaTextureBuffer* const buffer;
  // The latest frame; safe from any thread.
  QImage frame() const;
  // Frames written so far.
  uint64_t frames() const;

 private:
  static void write(void* owner, const uint8_t* rgba, int width, int height, int stride);
  mutable std::mutex mutex_;
  QImage frame_;
  uint64_t frames_ = 0;
  bool notifyPending_ = false;
};

// An open texture by id, or null.
RgbaTexture* findRgbaTexture(int64_t id);

class TextureRgbaRendererPlugin : public ChannelPlugin {
 public:
  static constexpr const char* kName = "TextureRgbaRendererPlugin";
  explicit TextureRgbaRendererPlugin(PluginRegistrar& registrar);
  ~TextureRgbaRendererPlugin() override;

 protected:
  void handle(const MethodCall& call, const MethodResult& result) override;

 private:
  std::map<int64_t, std::unique_ptr<RgbaTexture>> textures_;  // by key
};

}  // namespace engine
