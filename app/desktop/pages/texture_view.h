#pragma once
// A view of one texture of the RGBA renderer, repainted as frames are written into it; none for id -1.
#include <QWidget>
#include <cstdint>

#include "engine/reactive.h"

namespace engine {
class Engine;
}

namespace desktop {

class TextureView : public QWidget {
 public:
  TextureView(engine::Engine& window, QWidget* parent = nullptr);
  void setTextureId(int64_t id);
  int64_t textureId() const { return id_; }
  // Low-quality filtering when set; none in the "original" style.
  void setSmooth(bool smooth);
  bool smooth() const { return smooth_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  int64_t id_ = -1;
  bool smooth_ = true;
  engine::Subscription frames_;
};

}  // namespace desktop
